// Reading a decimal int the way the C runtime's string-to-integer functions do, without their
// dependence on the locale or on the width of long.
#pragma once

#include <string_view>

// Skips ASCII white space, takes an optional sign and the digits up to the first other
// character; the value clamped to the 32-bit int range, 0 when there are no digits.
int ReadDecimalInt(std::wstring_view text);
