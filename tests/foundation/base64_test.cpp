// Base64: RFC 4648 vectors both ways, one-line output, skipped white space and padding,
// refused characters.
#include "foundation/base64.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Decoding skips CR, LF, spaces and tabs, and ignores '=' wherever it stands. Any character
// outside the standard alphabet, such as '-', '_' or a non-ASCII letter, makes the whole result
// empty.
TEST(Base64Test, Decode) {
  struct Case {
    std::wstring text;
    std::string bytes;
  };
  const Case cases[] = {
      {L"", ""},
      {L"Zg==", "f"},
      {L"Zm8=", "fo"},
      {L"Zm9v", "foo"},
      {L"Zm9vYg==", "foob"},
      {L"Zm9vYmE=", "fooba"},
      {L"Zm9vYmFy", "foobar"},
      {L"Y\r\nW J\tj", "abc"},
      {L"=Y=W=Jj==", "abc"},
      {L"+/+/", "\xFB\xFF\xBF"},
      {L"YWJj-", ""},
      {L"YW_Jj", ""},
      {L"YWJj\u00E9", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Base64Decode(c.text), c.bytes) << c.text;
}

TEST(Base64Test, EncodeGivesPaddedStandardTextOnOneLine) {
  const struct {
    std::string bytes;
    std::string text;
  } cases[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
      {"\xFB\xFF\xBF", "+/+/"},
  };
  for (const auto& c : cases) EXPECT_EQ(Base64Encode(c.bytes), c.text) << c.bytes;

  // 100 bytes make 34 groups of three, the last one padded, so the text is 34 × 4 = 136
  // characters. No newline is inserted however long the output, and decoding the widened text
  // gives the bytes back.
  std::string hundred;
  for (int i = 0; i < 100; ++i) hundred.push_back(static_cast<char>(i * 7));
  const std::string encoded = Base64Encode(hundred);
  EXPECT_EQ(encoded.size(), 136u);
  EXPECT_EQ(encoded.find('\n'), std::string::npos);
  EXPECT_EQ(Base64Decode(std::wstring(encoded.begin(), encoded.end())), hundred);
}

}  // namespace
