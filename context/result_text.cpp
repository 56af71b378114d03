// Result messages: the stream each goes to, and the report of why a run fails.
#include "context/result_text.h"

#include "foundation/control_escaping.h"
#include "foundation/error_text.h"
#include "foundation/log_write.h"
#include "platform/console.h"

int PrintResultText(int code, const CWString& text) {
  CAString shown;
  shown.Format("\n%s\n", text);
  if (code != 0) {
    platform::WriteStderr(shown);
  } else {
    platform::WriteStdout(shown);
  }
  return 0;
}

void ReportFailure(const CWString& text) {
  Log(1, L"%s", text);
  PrintResultText(1, text);
}

void ReportStartFailure(const CWString& program, int code) {
  CWString text;
  ReportFailure(text.Format(L"%s could not be started: %s (%d).\n", EscapeControls(program),
                            ErrorCodeText(code), code));
}
