// Reading an integer from text the way the C runtime's wcstol family does, in any radix,
// without its dependence on the locale or on the width of long.
#pragma once

#include <cstdint>
#include <string_view>

// Skips ASCII white space, takes an optional sign, with radix 16 (or 0) an optional "0x", and
// the digits up to the first other character; radix 0 picks 16, 8 or 10 from the prefix. The
// value saturates at the 64-bit range; 0 without digits or for a radix outside 0 and 2..36.
std::int64_t ReadInteger(std::wstring_view text, int radix);

// ReadInteger clamped to the 32-bit range: "ffffffff" in radix 16 is 0x7FFFFFFF.
std::int32_t ReadClampedInt(std::wstring_view text, int radix);
