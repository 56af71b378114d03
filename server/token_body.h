// The body of the server's authorization token: the prefix shared with the server, then the
// user identity. Neither the prefix nor the body may be logged.
#pragma once

#include "foundation/wide_string.h"

// The QORTokenPrefix launcher setting (absent or empty: the build's prefix, the CMake cache
// variable QOR_TOKEN_PREFIX) followed by `identity`.
CWString MakeTokenBody(const CWString& identity);
