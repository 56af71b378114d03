// Control characters of outside text written as "\xNN".
#include "foundation/control_escaping.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(ControlEscapingTest, EscapeControls) {
  struct Case {
    std::wstring text;
    const wchar_t* escaped;
  };
  const Case cases[] = {
      {L"", L""},
      {L"plain rt.zip", L"plain rt.zip"},
      {L"../\n[00000001::x] Complete", L"../\\x0A[00000001::x] Complete"},
      {L"a\r\nb", L"a\\x0D\\x0Ab"},
      {L"rt\x1b]0;title\x07.zip", L"rt\\x1B]0;title\\x07.zip"},
      {std::wstring(L"nul\0end", 7), L"nul\\x00end"},
      {L"\x1f\x20\x7e\x7f\x80", L"\\x1F ~\\x7F\x80"},
      {L"tab\there", L"tab\\x09here"},
      // Not controls: backslashes stay as they are, and so does text beyond ASCII.
      {L"C:\\x0A gr\u00fc\u00dfe \U0001F600", L"C:\\x0A gr\u00fc\u00dfe \U0001F600"},
  };
  for (const Case& c : cases) EXPECT_EQ(EscapeControls(c.text), c.escaped);
}

}  // namespace
