// The common end of a failed session start.
#include "session/session_failure.h"

#include "context/program_end.h"
#include "context/result_text.h"
#include "foundation/log_write.h"

void EndSessionStart(const CWString& text, int code) {
  Log(1, L"%s", text);
  PrintResultText(1, text);
  ExitWithCode(code);
}
