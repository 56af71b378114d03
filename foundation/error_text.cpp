// Error texts from the platform's table, formatted for messages.
#include "foundation/error_text.h"

#include "platform/last_error.h"

CWString FormatLastError(int code) {
  // Code 0 is replaced by the thread's last error, so zero itself is never formatted.
  if (code == 0) code = platform::LastError();
  const auto text = platform::ErrorMessage(code);
  if (!text) return CWString();
  CWString flat(*text);
  for (wchar_t& c : flat) {
    // Line breaks become blanks so the message stays on one log line before its own CR LF.
    if (c == L'\r' || c == L'\n') c = L' ';
  }
  CWString result;
  return result.Format(L"Last Error = 0x%X, \"%s\"\r\n", code, flat);
}

CWString ErrorCodeText(int code) {
  if (const auto text = platform::ErrorMessage(code)) return CWString(*text);
  CWString text;
  return text.Format(L"Error %d", code);
}
