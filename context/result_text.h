// The printing of final result messages.
#pragma once

#include "foundation/wide_string.h"

// Writes "\n<text>\n" to standard error when `code` is not 0, else to standard output;
// returns 0. The caller picks the code; this only picks the stream.
int PrintResultText(int code, const CWString& text);

// Says why the run fails: `text` in the log at level 1 and, between line feeds, on standard
// error.
void ReportFailure(const CWString& text);

// ReportFailure of "PROGRAM could not be started: " with the system's words for `code`.
void ReportStartFailure(const CWString& program, int code);
