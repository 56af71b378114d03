// Masking of link secrets, as tables.
#include "link/link_masking.h"

#include <gtest/gtest.h>

#include "context/launcher_context.h"

namespace {

TEST(LinkMaskingTest, MaskLinkSecrets) {
  const CWString m(kMaskedLinkPart);
  struct Case {
    const wchar_t* text;
    CWString masked;
  };
  const Case cases[] = {
      // Protocol values: parts 0 and 1 stay, part 4 only when there are exactly five.
      {L"qor12://h/launch?protocol=S/u/TOKEN1/LOGIN1/sid&param1=x",
       L"qor12://h/launch?protocol=S/u/" + m + L"/" + m + L"/sid&param1=x"},
      {L"qor12://h/launch?protocol=S/u/T/L", L"qor12://h/launch?protocol=S/u/" + m + L"/" + m},
      {L"qor12://h/p?protocol=S/u/T/L/s/x",
       L"qor12://h/p?protocol=S/u/" + m + L"/" + m + L"/" + m + L"/" + m},
      // A Base64 token holding "/" makes more parts: everything after part 1 is hidden.
      {L"qor12://h/p?protocol=S/u/ab/cd/L/s",
       L"qor12://h/p?protocol=S/u/" + m + L"/" + m + L"/" + m + L"/" + m},
      {L"qor12://h/launch?x=1&protocol=D/u//L/s",
       L"qor12://h/launch?x=1&protocol=D/u//" + m + L"/s"},
      {L"qor12://h/launch?protocol=S/u", L"qor12://h/launch?protocol=S/u"},
      // Every occurrence counts, wherever it stands, but the key is case-sensitive.
      {L"qor12://h/p?Protocol=S/u/T&xprotocol=S/u/T",
       L"qor12://h/p?Protocol=S/u/T&xprotocol=S/u/" + m},
      {L"qor12://launch?protocol=S/u/T/L", L"qor12://launch?protocol=S/u/" + m + L"/" + m},
      {L"qor12://h/protocol=S/u/T/L", L"qor12://h/protocol=S/u/" + m + L"/" + m},
      // A value in front of the query cannot keep a query item's secret: the item is masked
      // as parsed before the value runs over it.
      {L"qor12://h/protocol=A/B?protocol=S/u/TOKEN/LOGIN",
       L"qor12://h/protocol=A/B?protocol=S/" + m + L"/" + m + L"/" + m},
      {L"x://a/b/c://h/qor_proxy=x/y&protocol=S/u/T/L/s/t",
       L"x://a/b/c://h/qor_proxy=x/y&protocol=S/u/" + m + L"/" + m + L"/" + m + L"/" + m},
      // URL values: plain, brace and enc forms, with and without a password.
      {L"qor12://h/p?qor_proxy=http://pu:PW@px:8&x=1",
       L"qor12://h/p?qor_proxy=http://pu:**@px:8&x=1"},
      {L"qor12://h/p?qorlauncher_proxy=%7Bhttp://pu:PW@px:8%7D",
       L"qor12://h/p?qorlauncher_proxy=%7Bhttp://pu:**@px:8%7D"},
      // Escaped as a whole, the password shows only decoded: the value goes as a whole.
      {L"qor12://h/p?qorlauncher_proxy=http%3A%2F%2Fpu%3As%40cret%40px%3A8&x=1",
       L"qor12://h/p?qorlauncher_proxy=********&x=1"},
      {L"qor12://h/p?qor_proxy=http%3A%2F%2Fpx%3A8", L"qor12://h/p?qor_proxy=http%3A%2F%2Fpx%3A8"},
      {L"qor12://h/p?qor_suri={https://su:SITEPW@site/base/}",
       L"qor12://h/p?qor_suri={https://su:******@site/base/}"},
      // enc{Base64 of "http://a:b@p:8"}
      {L"qor12://h/p?qor_proxy=enc{aHR0cDovL2E6YkBwOjg=}",
       L"qor12://h/p?qor_proxy=enc{" + m + L"}"},
      {L"qor12://h/p?qor_proxy=enc{aHR0cDovL3A6OA==}",
       L"qor12://h/p?qor_proxy=enc{aHR0cDovL3A6OA==}"},
      {L"qor12://h/p?qor_proxy=http://px:8&qorlauncher_proxy=system://",
       L"qor12://h/p?qor_proxy=http://px:8&qorlauncher_proxy=system://"},
      {L"qor12://h/p?qor_suri=https://site/base/", L"qor12://h/p?qor_suri=https://site/base/"},
      // A password that the link writes with an escape cannot be found as decoded.
      {L"qor12://h/p?qor_proxy=%7Bhttp://u:p%7Bx@h%7D", L"qor12://h/p?qor_proxy=" + m},
      {L"-action launch -url https://x", L"-action launch -url https://x"},
      {L"", L""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MaskLinkSecrets(c.text, false), c.masked) << c.text;
    EXPECT_EQ(MaskLinkSecrets(c.masked, false), c.masked) << c.text;
    EXPECT_EQ(MaskLinkSecrets(c.text, true), c.text) << c.text;
  }
}

TEST(LinkMaskingTest, LinkForLogFollowsDebugVerbose) {
  LauncherContext context;
  const CWString link = L"qor12://h/verify?protocol=S/u/TOKEN/COOKIE/x";
  EXPECT_EQ(context.LinkForLog(link), L"qor12://h/verify?protocol=S/u/********/********/x");
  context.debugVerbose = true;
  EXPECT_EQ(context.LinkForLog(link), link);
}

}  // namespace
