// The client's argument text from param1, and the verbose listing of the proxy variables.
#include "session/client_start.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "context/launcher_context.h"
#include "tests/support/log_capture.h"
#include "tests/support/sandbox.h"

namespace {

TEST(ClientStartTest, Param1Decoding) {
  struct Case {
    const wchar_t* param1;
    const wchar_t* expected;
  };
  // '+' is kept as it is, incomplete or non-hex escapes are copied through, UTF-8 bytes are
  // decoded, an invalid byte becomes U+FFFD, and %00 ends the text.
  const Case cases[] = {
      {L"", L""},
      {L"-a%20b%2Fc", L"-a b/c"},
      {L"a+b", L"a+b"},
      {L"%zz%4", L"%zz%4"},
      {L"end%4", L"end%4"},
      {L"caf%C3%A9", L"caf\u00e9"},
      {L"x%FFy", L"x\ufffdy"},
      {L"before%00after", L"before"},
      {L"%22quoted%20arg%22 next", L"\"quoted arg\" next"},
      {L"caf\u00e9", L"caf\u00e9"},
  };
  for (const Case& c : cases) {
    // CAString converts param1 to narrow text for the failure message.
    EXPECT_EQ(DecodeClientArguments(c.param1), c.expected) << CAString(c.param1);
  }
}

TEST(ClientStartTest, ProxyListingMasksUnlessDebugVerbose) {
  qortest::Sandbox sandbox;
  qortest::LogCapture log(sandbox.tmp + "/log");
  setenv("LAUNCHER_PROXY", "http://u:pw@p:3128", 1);
  setenv("QOR_PROXY", "socks5://p:1080", 1);
  // Variables that are unset are still listed, with an empty value.
  unsetenv("QORLAUNCHER_PROXY");
  setenv("QOR_PROXY_CRED", "u:pw", 1);
  unsetenv("QORLAUNCHER_PROXY_CRED");
  LauncherContext context;
  LogClientProxyVariables(context);
  // The password part is shown as **, both in a proxy URL's user info and after the colon of a
  // user:password value.
  EXPECT_EQ(log.Take(),
            L"List all proxy env variables:\n"
            L"env: LAUNCHER_PROXY = http://u:**@p:3128\n"
            L"env: QOR_PROXY = socks5://p:1080\n"
            L"env: QORLAUNCHER_PROXY = \n"
            L"env: QOR_PROXY_CRED = u:**\n"
            L"env: QORLAUNCHER_PROXY_CRED = \n");
  context.debugVerbose = true;
  // With debugVerbose set, the real values are listed unmasked.
  LogClientProxyVariables(context);
  const std::wstring shown = log.Take();
  EXPECT_NE(shown.find(L"LAUNCHER_PROXY = http://u:pw@p:3128\n"), std::wstring::npos);
  EXPECT_NE(shown.find(L"QOR_PROXY_CRED = u:pw\n"), std::wstring::npos);
  // Removes the variables set above so they do not leak into other tests in the same process.
  unsetenv("LAUNCHER_PROXY");
  unsetenv("QOR_PROXY");
  unsetenv("QOR_PROXY_CRED");
}

}  // namespace
