// Percent-encoding of every value the launcher puts into a URL or a form body.
#pragma once

#include <string>
#include <string_view>

#include "foundation/wide_string.h"

// `utf8` with letters, digits and "-._~" kept, a "%" followed by two hexadecimal digits kept
// (a value already encoded means what it says), and every other byte as "%XX" (upper-case hex).
std::string EscapeUrlValue(std::string_view utf8);

// The same over the UTF-8 form of `text`.
CWString EscapeUrlValue(const CWString& text);

// A value that is one whole path segment: as EscapeUrlValue escapes it, except that a bare "."
// or ".." becomes "%2E" or "%2E%2E", so that no one resolves it as a step up the path and the
// request goes to another endpoint.
CWString EscapeUrlSegment(const CWString& text);

// The UTF-8 form of a free text (an error message), not a value a user may have encoded:
// letters, digits and "-._~" kept, every other byte as "%XX", every "%" included.
std::string EscapeUrlText(const CWString& text);
