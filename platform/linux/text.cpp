// UTF-8 conversion with replacement of ill-formed input (maximal subparts, as Unicode advises).
#include "platform/text.h"

namespace platform {
namespace {

// U+FFFD, the replacement character.
constexpr wchar_t kReplacement = 0xFFFD;

// Valid range of the second byte for a given lead byte (Unicode Table 3-7).
bool SecondByteValid(unsigned char lead, unsigned char b) {
  switch (lead) {
    // E0 shuts out overlong three-byte forms, ED the surrogates D800–DFFF, F0 overlong four-byte
    // forms, and F4 anything above 10FFFF.
    case 0xE0:
      return b >= 0xA0 && b <= 0xBF;
    case 0xED:
      return b >= 0x80 && b <= 0x9F;
    case 0xF0:
      return b >= 0x90 && b <= 0xBF;
    case 0xF4:
      return b >= 0x80 && b <= 0x8F;
    default:
      return b >= 0x80 && b <= 0xBF;
  }
}

}  // namespace

// Lead bytes C0, C1 and F5–FF, and stray continuation bytes, each give one U+FFFD and move one
// byte on. For ED A0 80, ED fails the second-byte check, so the three bytes give three
// replacements.
std::wstring DecodeUtf8(std::string_view bytes) {
  std::wstring out;
  out.reserve(bytes.size());
  size_t i = 0;
  const size_t n = bytes.size();
  while (i < n) {
    const auto lead = static_cast<unsigned char>(bytes[i]);
    if (lead < 0x80) {
      out.push_back(static_cast<wchar_t>(lead));
      ++i;
      continue;
    }
    // `need` is the count of continuation bytes, and `value` starts from the lead's payload bits.
    int need;
    char32_t value;
    if (lead >= 0xC2 && lead <= 0xDF) {
      need = 1;
      value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      need = 2;
      value = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      need = 3;
      value = lead & 0x07;
    } else {
      out.push_back(kReplacement);
      ++i;
      continue;
    }
    size_t j = i + 1;
    int got = 0;
    while (got < need && j < n) {
      const auto b = static_cast<unsigned char>(bytes[j]);
      const bool ok = got == 0 ? SecondByteValid(lead, b) : (b >= 0x80 && b <= 0xBF);
      if (!ok) break;
      value = (value << 6) | (b & 0x3F);
      ++got;
      ++j;
    }
    out.push_back(got == need ? static_cast<wchar_t>(value) : kReplacement);
    // `j` stops at the first byte that does not fit, without consuming it. E2 82 41 thus gives one
    // U+FFFD for E2 82, and decoding resumes at 41, giving 'A'.
    i = j;
  }
  return out;
}

// Surrogates and values above 10FFFF are written as U+FFFD. U+20AC becomes E2 82 AC.
std::string EncodeUtf8(std::wstring_view text) {
  std::string out;
  out.reserve(text.size());
  for (wchar_t wc : text) {
    auto c = static_cast<char32_t>(wc);
    if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) c = 0xFFFD;
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (c >> 12)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (c >> 18)));
      out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

// Code points above FFFF are split into a pair. For U+1F600, 0xF600 >> 10 = 0x3D gives D83D, and
// 0xF600 & 0x3FF = 0x200 gives DE00.
std::u16string EncodeUtf16(std::wstring_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (wchar_t wc : text) {
    auto c = static_cast<char32_t>(wc);
    if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) c = 0xFFFD;
    if (c < 0x10000) {
      out.push_back(static_cast<char16_t>(c));
    } else {
      c -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    }
  }
  return out;
}

}  // namespace platform
