// The text of a list or registration request that the server answered with an unexpected status.
#pragma once

#include <cjson/cJSON.h>

#include <cstddef>

#include "foundation/wide_string.h"

// "Launcher's server request failed.  Error code C (STATUS)\nServer reply: M\n": the reply's
// non-zero JSON code and message, else code 0 and the body; outside text control-escaped.
CWString ServerFailureText(long httpStatus, const cJSON* parsed, const char* body, size_t length);
