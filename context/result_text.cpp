// Result messages: the stream each goes to, and the report of why a run fails.
#include "context/result_text.h"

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
