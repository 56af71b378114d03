// Formatting the server's refusal of a list or registration request.
#include "session/server_failure_text.h"

#include <cstring>
#include <string>

#include "foundation/control_escaping.h"
#include "server/json_code_message.h"

CWString ServerFailureText(long httpStatus, const cJSON* parsed, const char* body, size_t length) {
  CWString message;
  // A null parse skips the JSON read and counts as code 0, the same as a reply whose JSON code is
  // 0.
  const int code = parsed != nullptr ? ReadJsonCodeMessage(parsed, message) : 0;
  if (code == 0) {
    // With no JSON code, the raw body is the message; strnlen stops at `length` or at the first
    // NUL, whichever comes first.
    message = body != nullptr ? CWString(Utf8ToWide(std::string(body, strnlen(body, length))))
                              : CWString();
  }
  CWString text;
  // The JSON code comes before the HTTP status, so an HTML error page answered with 502 reads
  // "Error code 0 (502)".
  text.Format(L"Launcher's server request failed.  Error code %d (%d)\nServer reply: %s\n", code,
              static_cast<int>(httpStatus), EscapeControls(message));
  return text;
}
