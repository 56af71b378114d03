// The one escaper of URL and form values: unreserved bytes and existing escapes stay.
#include "server/url_escape.h"

#include <gtest/gtest.h>

namespace {

TEST(UrlEscapeTest, KeepsUnreservedAndExistingEscapesAndEncodesTheRest) {
  const struct {
    const char* value;
    const char* escaped;
  } cases[] = {
      {"-._~Az9", "-._~Az9"},
      {"k=a%20b", "k%3Da%20b"},
      {"%7b%7D", "%7b%7D"},
      // A "%" without two hexadecimal digits after it is a character of its own.
      {"%zz", "%25zz"},
      {"%2", "%252"},
      {"a%", "a%25"},
      {"%%41", "%25%41"},
      {"a+b c&d#e/f?g,h", "a%2Bb%20c%26d%23e%2Ff%3Fg%2Ch"},
      {"\xc3\xa9", "%C3%A9"},
      {"\r\n", "%0D%0A"},
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(EscapeUrlValue(std::string_view(c.value)), c.escaped) << c.value;
  }
  EXPECT_EQ(EscapeUrlValue(CWString(L"\u00e9 %41")), L"%C3%A9%20%41");
}

}  // namespace
