// Conversion between wide text (UTF-32 wchar_t) and the UTF-8 bytes used at the program's edges.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// Decodes UTF-8; never fails: each maximal ill-formed subsequence becomes U+FFFD.
std::wstring DecodeUtf8(std::string_view bytes);

// Encodes as UTF-8; never fails: a surrogate or a value above U+10FFFF becomes EF BF BD.
std::string EncodeUtf8(std::wstring_view text);

// Encodes as UTF-16 code units: a character above U+FFFF becomes a surrogate pair; a lone
// surrogate or a value above U+10FFFF becomes U+FFFD.
std::u16string EncodeUtf16(std::wstring_view text);

}  // namespace platform
