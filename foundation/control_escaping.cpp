// Escaping of control characters in outside text.
#include "foundation/control_escaping.h"

#include <cstdint>

CWString EscapeControls(std::wstring_view text) {
  static constexpr wchar_t kHex[] = L"0123456789ABCDEF";
  CWString escaped;
  escaped.reserve(text.size());
  for (const wchar_t c : text) {
    const auto code = static_cast<std::uint32_t>(c);
    if (code >= 0x20 && code != 0x7F) {
      escaped.push_back(c);
      continue;
    }
    // Only codes below 0x20 or equal to 0x7F reach here, so code >> 4 is at most 7 and stays
    // inside kHex: 0x1B gives "\x1B".
    escaped.append(L"\\x");
    escaped.push_back(kHex[code >> 4]);
    escaped.push_back(kHex[code & 0xF]);
  }
  return escaped;
}

CWString EscapeAllButLineFeeds(std::wstring_view text) {
  CWString shown;
  size_t begin = 0;
  for (;;) {
    const size_t end = text.find(L'\n', begin);
    // With no further line feed `end` is npos and substr takes the rest; "a\n\tb" gives "a", the
    // line feed, then "\x09b".
    shown += EscapeControls(text.substr(begin, end - begin));
    if (end == std::wstring_view::npos) return shown;
    shown += L'\n';
    begin = end + 1;
  }
}
