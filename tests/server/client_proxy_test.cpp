// The client's proxy variables: its own proxy, the launcher's credentials passed on when both
// use the same proxy, and the launcher's proxy.
#include "server/client_proxy.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "context/launcher_context.h"
#include "tests/support/log_capture.h"
#include "tests/support/scoped_env.h"

namespace {

std::string EnvOr(const char* name, const char* absent = "<unset>") {
  const char* value = std::getenv(name);
  return value == nullptr ? absent : value;
}

struct ClientEnv {
  ClientEnv() { env.Unset("QOR_PROXY").Unset("QOR_PROXY_CRED").Unset("LAUNCHER_PROXY"); }
  qortest::ScopedEnv env;
};

TEST(ClientProxyTest, ClientProxyAndPassedOnCredentials) {
  struct Case {
    const char* name;
    const char* qorProxy;  // null: unset
    const char* qorProxyCred;
    const wchar_t* link;
    int launcherType;
    const char* expectProxy;
    const char* expectCred;
  };
  const Case cases[] = {
      {"link none", nullptr, nullptr, L"None", 0, "direct://", "<unset>"},
      {"link value", nullptr, nullptr, L"http://other:1", 0, "http://other:1", "<unset>"},
      {"nothing anywhere", nullptr, nullptr, L"", 0, "<unset>", "<unset>"},
      {"same HTTP proxy", "http://P:3128", nullptr, L"", 0, "http://alice:pw@P:3128", "alice:pw"},
      {"bare host and port", "p:3128", nullptr, L"", 0, "alice:pw@p:3128", "alice:pw"},
      {"other type", "socks5://p:3128", nullptr, L"", 0, "socks5://p:3128", "<unset>"},
      {"other host", "http://q:3128", nullptr, L"", 0, "http://q:3128", "<unset>"},
      {"direct", "direct://", nullptr, L"", 0, "direct://", "<unset>"},
      {"credentials preset", "http://p:3128", "carol:x", L"", 0, "http://p:3128", "carol:x"},
      // A user of its own gets the password only when it is the launcher's user.
      {"same user", "http://alice@p:3128", nullptr, L"", 0, "http://alice:pw@p:3128", "alice:pw"},
      {"same user other case", "http://ALICE@p:3128", nullptr, L"", 0, "http://ALICE:pw@p:3128",
       "ALICE:pw"},
      {"other user", "http://bob@p:3128", nullptr, L"", 0, "http://bob@p:3128", "<unset>"},
      {"own password", "http://bob:own@p:3128", nullptr, L"", 0, "http://bob:own@p:3128",
       "<unset>"},
      {"https with https default", "https://p:3128", nullptr, L"", 2, "https://alice:pw@p:3128",
       "alice:pw"},
  };
  for (const Case& c : cases) {
    ClientEnv env;
    if (c.qorProxy != nullptr) env.env.Set("QOR_PROXY", c.qorProxy);
    if (c.qorProxyCred != nullptr) env.env.Set("QOR_PROXY_CRED", c.qorProxyCred);
    qortest::LogCapture log(::testing::TempDir() + "client_proxy.log");
    LauncherContext context;
    context.clientProxyFromUrl = c.link;
    context.proxyHost = "p";
    context.proxyPort = L"3128";
    context.proxyType = c.launcherType;
    context.SetProxyUser(L"alice");
    context.SetProxyPassword(L"pw");
    ConfigureClientProxy(context);
    EXPECT_EQ(EnvOr("QOR_PROXY"), c.expectProxy) << c.name;
    EXPECT_EQ(EnvOr("QOR_PROXY_CRED"), c.expectCred) << c.name;
    const std::wstring logged = log.Take();
    EXPECT_EQ(logged.find(L":pw"), std::wstring::npos) << c.name << "\n" << WideToUtf8(logged);
  }
}

TEST(ClientProxyTest, PassingOnLogsTheThreeLinesMasked) {
  ClientEnv env;
  env.env.Set("QOR_PROXY", "http://p:3128");
  qortest::LogCapture log(::testing::TempDir() + "client_lines.log");
  LauncherContext context;
  context.proxyHost = "p";
  context.proxyPort = L"3128";
  context.SetProxyUser(L"alice");
  context.SetProxyPassword(L"p@ss@word");
  ConfigureClientProxy(context);
  EXPECT_EQ(log.Take(),
            L"Existing QOR_PROXY = http://p:3128\n"
            L"Providing matching proxy authentication for client launch\n"
            L"Setting for client launch QOR_PROXY_CRED = alice:*********\n"
            L"Setting for client launch QOR_PROXY = http://alice:*********@p:3128\n"
            L"Checking value now QOR_PROXY = http://alice:*********@p:3128\n"
            L"Setting for LAUNCHER_PROXY = http://alice:*********@p:3128\n");
}

TEST(ClientProxyTest, LauncherProxyVariable) {
  struct Case {
    const char* name;
    const char* host;
    const wchar_t* port;
    int type;
    const wchar_t* user;
    const wchar_t* password;
    const char* expect;
  };
  const Case cases[] = {
      {"socks5 without credentials", "p", L"1080", 5, L"", L"", "socks5://p:1080"},
      {"http with credentials", "p", L"3128", 0, L"alice", L"pw", "http://alice:pw@p:3128"},
      {"https", "p", L"443", 2, L"", L"", "https://p:443"},
      {"socks4", "p", L"1", 4, L"carol", L"", "socks4://carol:@p:1"},
      {"socks4a", "p", L"1", 6, L"", L"", "socks4a://p:1"},
      {"socks5h", "p", L"1", 7, L"", L"", "socks5h://p:1"},
      {"no port", "p", L"", 0, L"", L"", "http://p:0"},
      {"no launcher proxy keeps the inherited value", "", L"", 0, L"", L"", "inherited"},
  };
  for (const Case& c : cases) {
    ClientEnv env;
    env.env.Set("LAUNCHER_PROXY", "inherited");
    LauncherContext context;
    context.proxyHost = c.host;
    context.proxyPort = c.port;
    context.proxyType = c.type;
    context.SetProxyUser(c.user);
    context.SetProxyPassword(c.password);
    ConfigureClientProxy(context);
    EXPECT_EQ(EnvOr("LAUNCHER_PROXY"), c.expect) << c.name;
  }
}

}  // namespace
