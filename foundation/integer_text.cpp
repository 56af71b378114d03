// Integer reading with saturation instead of overflow.
#include "foundation/integer_text.h"

#include <limits>

namespace {

// Line feed, tab, vertical tab, form feed and carriage return all fall in the '\t'..'\r' range, so
// one comparison covers them.
bool IsAsciiSpace(wchar_t c) { return c == L' ' || (c >= L'\t' && c <= L'\r'); }

// Letters count from 10 in either case; any other character gives 99, above every radix, so the
// digit loop stops there.
int DigitValue(wchar_t c) {
  if (c >= L'0' && c <= L'9') return c - L'0';
  if (c >= L'a' && c <= L'z') return c - L'a' + 10;
  if (c >= L'A' && c <= L'Z') return c - L'A' + 10;
  return 99;
}

// The prefix counts only when a hex digit follows it: with radix 0, "0xg" reads as octal "0" and
// stops at 'x', giving 0.
bool HasHexPrefix(std::wstring_view text, size_t i) {
  return i + 2 < text.size() && text[i] == L'0' && (text[i + 1] == L'x' || text[i + 1] == L'X') &&
         DigitValue(text[i + 2]) < 16;
}

}  // namespace

std::int64_t ReadInteger(std::wstring_view text, int radix) {
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  size_t i = 0;
  while (i < text.size() && IsAsciiSpace(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == L'+' || text[i] == L'-')) {
    negative = text[i] == L'-';
    ++i;
  }
  if ((radix == 0 || radix == 16) && HasHexPrefix(text, i)) {
    radix = 16;
    i += 2;
  } else if (radix == 0) {
    // A leading zero means octal: "017" gives 15, while "17" gives 17.
    radix = i < text.size() && text[i] == L'0' ? 8 : 10;
  }
  if (radix < 2 || radix > 36) return 0;
  // Accumulated as a negative number, whose range reaches the minimum.
  std::int64_t value = 0;
  bool saturated = false;
  for (; i < text.size(); ++i) {
    const int digit = DigitValue(text[i]);
    if (digit >= radix) break;
    // Checks value * radix - digit >= kMin without overflowing. Radix 10, digit 9: (kMin + 9) / 10
    // truncates to -922337203685477579, so a value of -922337203685477580 saturates. After that
    // the remaining digits are still consumed.
    if (saturated || value < (kMin + digit) / radix) {
      saturated = true;
    } else {
      value = value * radix - digit;
    }
  }
  if (saturated) return negative ? kMin : kMax;
  if (negative) return value;
  // kMin has no positive counterpart, so "9223372036854775808" gives kMax.
  return value == kMin ? kMax : -value;
}

std::int32_t ReadClampedInt(std::wstring_view text, int radix) {
  const std::int64_t value = ReadInteger(text, radix);
  if (value > std::numeric_limits<std::int32_t>::max())
    return std::numeric_limits<std::int32_t>::max();
  // "-99999999999" in radix 10 reads as that 64-bit value and clamps to the int32 minimum.
  if (value < std::numeric_limits<std::int32_t>::min())
    return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(value);
}
