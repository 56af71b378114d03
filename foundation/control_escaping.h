// Outside text made safe to print: no control character reaches a terminal or splits a log line.
#pragma once

#include <string_view>

#include "foundation/wide_string.h"

// `text` with each C0 control (U+0000..U+001F) and DEL (U+007F) written as "\x" and two
// upper-case hex digits; every other character unchanged.
CWString EscapeControls(std::wstring_view text);

// EscapeControls for text of several lines, such as a server's reply: its line feeds stay.
CWString EscapeAllButLineFeeds(std::wstring_view text);
