// The text of an error code for messages and the log.
#pragma once

#include "foundation/wide_string.h"

// `Last Error = 0x<CODE>, "<text>"` followed by CR LF, with line breaks in the text turned
// into blanks; code 0 stands for the thread's last error. "" when no text is known.
CWString FormatLastError(int code);

// The platform's text for `code`, or "Error <code>" when it has none.
CWString ErrorCodeText(int code);
