// The one escaper of URL and form values: unreserved bytes and existing escapes stay; free
// texts lose their escapes.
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

// A path segment never becomes a step within the path.
TEST(UrlEscapeTest, SegmentsEscapeBareDots) {
  const struct {
    const wchar_t* value;
    const wchar_t* escaped;
  } cases[] = {
      {L".", L"%2E"},   {L"..", L"%2E%2E"}, {L"...", L"..."},     {L"./", L".%2F"},
      {L"a.b", L"a.b"}, {L"%2E", L"%2E"},   {L"../x", L"..%2Fx"}, {L"", L""},
  };
  for (const auto& c : cases) EXPECT_EQ(EscapeUrlSegment(CWString(c.value)), c.escaped) << c.value;
}

// A free text holds no escapes of its own: every "%" is a character.
TEST(UrlEscapeTest, FreeTextEscapesEveryPercent) {
  const struct {
    const wchar_t* text;
    const char* escaped;
  } cases[] = {
      {L"-._~Az9", "-._~Az9"},
      {L"a%20b", "a%2520b"},
      {L"100%", "100%25"},
      {L"x&y=z #1/2?", "x%26y%3Dz%20%231%2F2%3F"},
      {L"\u00e9\r\n", "%C3%A9%0D%0A"},
      {L"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(EscapeUrlText(CWString(c.text)), c.escaped) << c.escaped;
}

}  // namespace
