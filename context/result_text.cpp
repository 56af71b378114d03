// The choice of stream for result messages.
#include "context/result_text.h"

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
