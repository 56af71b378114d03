// The common end of a failed session start.
#include "session/session_failure.h"

#include "context/program_end.h"
#include "context/result_text.h"

void EndSessionStart(const CWString& text, int code) {
  ReportFailure(text);
  ExitWithCode(code);
}
