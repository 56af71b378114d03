// Clamped decimal reading.
#include "foundation/decimal_int.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

// Leading ASCII white space is skipped, one sign is taken, and digits are read up to the first
// non-digit. Values beyond the int range clamp to INT_MAX or INT_MIN however many digits follow.
// Text with no digit right after the optional sign gives 0.
TEST(DecimalIntTest, ReadDecimalInt) {
  struct Case {
    const wchar_t* text;
    int value;
  };
  const Case cases[] = {
      {L"", 0},
      {L"abc", 0},
      {L"-", 0},
      {L"+", 0},
      {L"443", 443},
      {L"443x", 443},
      {L" +81", 81},
      {L"\t\n\v\f\r -5", -5},
      {L"--5", 0},
      {L"+-5", 0},
      {L"0007", 7},
      {L"2147483647", INT_MAX},
      {L"2147483648", INT_MAX},
      {L"99999999999", INT_MAX},
      {L"99999999999999999999999999999", INT_MAX},
      {L"-2147483648", INT_MIN},
      {L"-2147483649", INT_MIN},
      {L"-99999999999999999999999999999", INT_MIN},
      // Only ASCII white space and ASCII digits count.
      {L"\u00a05", 0},
      {L"\u0665", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ReadDecimalInt(c.text), c.value) << c.text;
  }
}

}  // namespace
