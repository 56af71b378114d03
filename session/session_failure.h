// How a session start ends on a failure it reports.
#pragma once

#include "foundation/wide_string.h"

// Logs `text` at level 1, prints it on standard error between line feeds, and ends the run
// with `code`.
[[noreturn]] void EndSessionStart(const CWString& text, int code);
