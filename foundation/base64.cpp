// Base64 decoding with its own table, lenient about white space and padding.
#include "foundation/base64.h"

#include <cstdint>

namespace {

// The six-bit value of an alphabet character, -1 for any other.
int DecodeDigit(wchar_t c) {
  if (c >= L'A' && c <= L'Z') return c - L'A';
  if (c >= L'a' && c <= L'z') return c - L'a' + 26;
  if (c >= L'0' && c <= L'9') return c - L'0' + 52;
  if (c == L'+') return 62;
  if (c == L'/') return 63;
  return -1;
}

bool IsSkipped(wchar_t c) {
  return c == L' ' || c == L'\t' || c == L'\n' || c == L'\v' || c == L'\f' || c == L'\r' ||
         c == L'=';
}

}  // namespace

std::string Base64Decode(std::wstring_view text) {
  std::string bytes;
  bytes.reserve(text.size() * 3 / 4);
  std::uint32_t bits = 0;
  int pending = 0;
  for (const wchar_t c : text) {
    if (IsSkipped(c)) continue;
    const int digit = DecodeDigit(c);
    if (digit < 0) return std::string();
    bits = (bits << 6) | static_cast<std::uint32_t>(digit);
    pending += 6;
    if (pending >= 8) {
      pending -= 8;
      bytes.push_back(static_cast<char>((bits >> pending) & 0xFF));
    }
  }
  return bytes;
}
