// The one percent-encoder of URL and form values.
#include "server/url_escape.h"

namespace {

bool IsHex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool IsUnreserved(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_' || c == '~';
}

// `utf8` escaped; with `keepEscapes`, a "%" and two hexadecimal digits stay as they are.
std::string Escape(std::string_view utf8, bool keepEscapes) {
  // Indexed by each half of a byte: 0xC3 gives kHex[12] and kHex[3], so "%C3".
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size(); ++i) {
    const char c = utf8[i];
    if (IsUnreserved(c)) {
      out += c;
    } else if (keepEscapes && c == '%' && i + 2 < utf8.size() && IsHex(utf8[i + 1]) &&
               IsHex(utf8[i + 2])) {
      // The three bytes are copied whole and the two digits skipped. A "%" without two hex digits
      // after it, such as a trailing "%4", falls through and becomes "%254".
      out.append(utf8.substr(i, 3));
      i += 2;
    } else {
      // Unsigned, so a byte above 0x7F shifts to 8..15 and never gives a negative index.
      const auto byte = static_cast<unsigned char>(c);
      out += '%';
      out += kHex[byte >> 4];
      out += kHex[byte & 15];
    }
  }
  return out;
}

}  // namespace

std::string EscapeUrlValue(std::string_view utf8) { return Escape(utf8, true); }

CWString EscapeUrlValue(const CWString& text) {
  return CWString(Utf8ToWide(EscapeUrlValue(std::string_view(WideToUtf8(text)))));
}

CWString EscapeUrlSegment(const CWString& text) {
  // Only the bare segments are rewritten: "a.b" or "..x" keep their dots, since "." is unreserved.
  if (text == L".") return CWString(L"%2E");
  if (text == L"..") return CWString(L"%2E%2E");
  return EscapeUrlValue(text);
}

// No escape is kept here, so "%41" becomes "%2541".
std::string EscapeUrlText(const CWString& text) { return Escape(WideToUtf8(text), false); }
