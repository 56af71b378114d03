// Masking of proxy URLs and user:password texts, and debug verbose showing them unchanged.
#include "server/credential_masking.h"

#include <gtest/gtest.h>

#include "context/launcher_context.h"

namespace {

TEST(CredentialMaskingTest, MaskUrlPassword) {
  struct Case {
    const wchar_t* text;
    const wchar_t* masked;
  };
  const Case cases[] = {
      {L"http://user:secret@proxy:8080/", L"http://user:******@proxy:8080/"},
      {L"http://:pw@proxy", L"http://:**@proxy"},
      {L"http://user@proxy:8080", L"http://user@proxy:8080"},
      {L"http://proxy:8080", L"http://proxy:8080"},
  };
  for (const Case& c : cases) EXPECT_EQ(MaskUrlPassword(c.text), c.masked) << c.text;
}

TEST(CredentialMaskingTest, UrlAndPairForms) {
  struct Case {
    const wchar_t* text;
    bool urlForm;
    const wchar_t* expected;
  };
  const Case cases[] = {
      {L"socks5h://user:secret@proxy:1080", true, L"socks5h://user:******@proxy:1080"},
      {L"http://user:pa\u00dfword@proxy:3128/user:pa\u00dfword", true,
       L"http://user:*******@proxy:3128/user:*******"},
      {L"http://user@proxy:3128", true, L"http://user@proxy:3128"},
      {L"http://proxy:3128", true, L"http://proxy:3128"},
      {L"", true, L""},
      {L"user:secret", false, L"user:******"},
      {L"user:secret@host", false, L"user:******@host"},
      {L"user:se@cret@host", false, L"user:*******@host"},
      {L"a@b:secret", false, L"a@b:******"},
      {L"nocolon", false, L"nocolon"},
      {L"", false, L""},
  };
  LauncherContext context;
  for (const Case& c : cases) {
    context.debugVerbose = false;
    EXPECT_EQ(MaskCredentials(context, c.text, c.urlForm), c.expected) << CAString(c.text);
    context.debugVerbose = true;
    EXPECT_EQ(MaskCredentials(context, c.text, c.urlForm), c.text);
  }
}

}  // namespace
