// The runtime name of a link or command line names a manifest file in the storage folder;
// session start and the secure extraction both refuse a name this check refuses.
#pragma once

#include "foundation/wide_string.h"

// "" for a usable runtime name; for one holding "/", "\" or NUL, which would reach outside the
// storage folder, the refusal "Invalid runtime name: <name>\n".
CWString RuntimeNameRefusal(const CWString& runtime);
