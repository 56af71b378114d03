// Whether a file or a folder exists under a literal name (no wildcards).
#pragma once

#include "foundation/wide_string.h"

// True when `path` names an existing entry that is not a folder.
bool FileExists(const CWString& path);

// True when `path` names an existing folder; one trailing "/" is ignored ("/" stays the root).
bool DirectoryExists(const CWString& path);
