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
      {L"https://u:p@ss@host/x", L"https://u:****@host/x"},
      {L"http://bob:s@cret99@proxy:3128", L"http://bob:********@proxy:3128"},
      {L"u:p@ss@word@proxy:3128", L"u:*********@proxy:3128"},
      {L"http://u:p:q@h?x=1", L"http://u:***@h?x=1"},
      {L"http://u:p@[::1]:8080/", L"http://u:*@[::1]:8080/"},
      {L"http://host:8080@evil.example/", L"http://host:****@evil.example/"},
      // Without a scheme: a word that is user:password@host[:port], a path after it allowed.
      {L"bob:pa55word@proxy:3128", L"bob:********@proxy:3128"},
      {L"user2:Secr3t@p2:80", L"user2:******@p2:80"},
      {L"u:p@[fe80::1%25eth0]:3128/x", L"u:*@[fe80::1%25eth0]:3128/x"},
      {L":pw@proxy", L":**@proxy"},
      {L"-launcherproxyurl=bob:pw@proxy", L"-launcherproxyurl=bob:**@proxy"},
      // Every URL of a longer text, and copies of the credentials elsewhere in it.
      {L"via http://a:1@p and b:22@q:1 then ftp://c:333@r",
       L"via http://a:*@p and b:**@q:1 then ftp://c:***@r"},
      {L"http://user:pw@h/user:pw", L"http://user:**@h/user:**"},
      // Spelled with escapes, once or more: every character spelling the password.
      {L"http%3A%2F%2Fbob%3As%40cret99%40127.0.0.1%3A1",
       L"http%3A%2F%2Fbob%3A**********%40127.0.0.1%3A1"},
      {L"syntax in 'http%3a%2f%2fu%3apw%40h': x", L"syntax in 'http%3a%2f%2fu%3a**%40h': x"},
      {L"http%253A%252F%252Fu%253Apw%2540h", L"http%253A%252F%252Fu%253A**%2540h"},
      {L"a%20b%40c", L"a%20b%40c"},
      // No credentials.
      {L"http://user@proxy:8080", L"http://user@proxy:8080"},
      {L"http://proxy:8080", L"http://proxy:8080"},
      {L"http://u:@proxy", L"http://u:@proxy"},
      {L"http://[::1]:8080/", L"http://[::1]:8080/"},
      {L"http://host/a:b@c", L"http://host/a:b@c"},
      {L"qor12://h/launch?param1=x:y@z", L"qor12://h/launch?param1=x:y@z"},
      {L"alice@example.com", L"alice@example.com"},
      {L"12:30", L"12:30"},
      {L"/path/to/u:p@h", L"/path/to/u:p@h"},
      {L"key:value@", L"key:value@"},
      {L"note: see a@b!", L"note: see a@b!"},
      {L"u:p@h x", L"u:*@h x"},
      {L"", L""},
  };
  for (const Case& c : cases) EXPECT_EQ(MaskUrlPassword(c.text), c.masked) << CAString(c.text);
}

TEST(CredentialMaskingTest, UrlForLogMasksUnlessDebugVerboseAndAlwaysEscapes) {
  LauncherContext context;
  const CWString url = L"http://user:pw@h\x1b]0;x\x07/p\n";
  EXPECT_EQ(UrlForLog(context, url), L"http://user:**@h\\x1B]0;x\\x07/p\\x0A");
  context.debugVerbose = true;
  EXPECT_EQ(UrlForLog(context, url), L"http://user:pw@h\\x1B]0;x\\x07/p\\x0A");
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
      // A proxy value missing its host still hides its password.
      {L"user:secret@", true, L"user:******@"},
      {L"http://user:secret@", true, L"http://user:******@"},
      {L"note: key:value@", true, L"note: key:value@"},
      // One whole value: a blank or "/" belongs to the password.
      {L"http://bob:p w@127.0.0.1:3128", true, L"http://bob:***@127.0.0.1:3128"},
      {L"http://h:p/w@127.0.0.1:3128/", true, L"http://h:***@127.0.0.1:3128/"},
      {L"bob:p w@proxy", true, L"bob:***@proxy"},
      {L"qor12://h:1/l?x=u:p w@h:2", true, L"qor12://h:1/l?x=u:p w@h:2"},
      {L"https://h:1/a@b c", true, L"https://h:1/a@b c"},
      {L"user:secret", false, L"user:******"},
      // A pair names no host: an "@" is part of the password.
      {L"bob:s@cret99", false, L"bob:********"},
      {L"u:p@ss@word", false, L"u:*********"},
      {L"u:pw@", false, L"u:***"},
      {L"u:p@ss@word@", true, L"u:*********@"},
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
