// Base64 decoding: RFC 4648 vectors, skipped white space and padding, refused characters.
#include "foundation/base64.h"

#include <gtest/gtest.h>

#include <string>

namespace {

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

}  // namespace
