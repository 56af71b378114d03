// The common end of a failed session start.
#include "session/session_failure.h"

#include "launcher/log_setup.h"
#include "launcher/program_end.h"
#include "launcher/usage_text.h"

void EndSessionStart(const CWString& text, int code) {
  Log(1, L"%s", text);
  PrintResultText(1, text);
  ExitWithCode(code);
}
