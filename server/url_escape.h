// Percent-encoding of URL parts through the HTTP library.
#pragma once

#include <curl/curl.h>

#include <optional>

#include "foundation/wide_string.h"

// The UTF-8 form of `text` with every byte but letters, digits and "-._~" as "%XX" (upper-case
// hex), by the library's escape; nothing when the library fails (no memory).
std::optional<CWString> EscapeUrlText(CURL* handle, const CWString& text);
