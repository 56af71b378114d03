// Test helper: UTF-16LE bytes of ASCII text and back, for reading log files.
#pragma once

#include <string>
#include <string_view>

namespace qortest {

// The UTF-16LE bytes of ASCII text.
inline std::string Utf16LeOfAscii(std::string_view ascii) {
  std::string bytes;
  for (char c : ascii) bytes.append({c, '\0'});
  return bytes;
}

// The low bytes of UTF-16LE text: its ASCII view.
inline std::string AsciiOfUtf16Le(std::string_view bytes) {
  std::string text;
  for (size_t i = 0; i < bytes.size(); i += 2) text.push_back(bytes[i]);
  return text;
}

}  // namespace qortest
