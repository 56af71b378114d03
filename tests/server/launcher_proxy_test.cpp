// The launcher proxy: scheme types, applying a URL, the once-per-run decision and its sources,
// credentials from the environment, and the system proxy with its log lines.
#include "server/launcher_proxy.h"

#include <gtest/gtest.h>

#include <fstream>

#include "context/launcher_context.h"
#include "tests/support/log_capture.h"
#include "tests/support/scoped_context.h"
#include "tests/support/scoped_env.h"

namespace {

std::string Narrow(const std::wstring& text) { return WideToUtf8(text); }

// An environment without any proxy source; the system proxy answers from `answer` lines.
struct ProxyEnv {
  explicit ProxyEnv(const std::string& answer = "discovery=none") {
    env.Unset("QORLAUNCHER_PROXY").Unset("QORLAUNCHER_PROXY_CRED");
    std::ofstream(file) << answer << "\n";
    env.Set("QOR_TEST_SYSTEM_PROXY", file);
  }
  ~ProxyEnv() { std::remove(file.c_str()); }
  // One file per test: ctest runs the tests of this program side by side.
  std::string file = ::testing::TempDir() + "system_proxy_answer." +
                     ::testing::UnitTest::GetInstance()->current_test_info()->name();
  qortest::ScopedEnv env;
};

TEST(LauncherProxyTest, SchemeTypes) {
  const struct {
    const wchar_t* scheme;
    bool httpsDefault;
    int type;
  } cases[] = {
      {L"https", true, 2},   {L"HTTPS", false, 0},  {L"socks5", true, 5},
      {L"SOCKS5H", true, 7}, {L"socks4a", true, 6}, {L"socks4", true, 4},
      {L"http", true, 0},    {L"", true, 0},        {L"socks", true, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ProxyTypeForScheme(c.scheme, c.httpsDefault), c.type) << Narrow(c.scheme);
  }
}

TEST(LauncherProxyTest, ApplyingAProxyUrl) {
  struct Case {
    const wchar_t* value;
    bool ok;
    const char* host;
    const wchar_t* port;
    int type;
    const wchar_t* user;
    const wchar_t* password;
    bool decided;
  };
  const Case cases[] = {
      {L"socks5h://u:pa55@proxy:1080", true, "proxy", L"1080", 7, L"u", L"pa55", true},
      {L"https://proxy:3128", true, "proxy", L"3128", 2, L"", L"", true},
      {L"direct://", true, "", L"", 0, L"", L"", true},
      // Only the environment maps "none": on the command line it is a host.
      {L"none", true, "none", L"", 0, L"", L"", true},
      {L"http://:1", false, "", L"1", 0, L"", L"", true},
      // system finds no proxy (the answer says none) and settles nothing.
      {L"system://", true, "", L"", 0, L"", L"", false},
  };
  for (const Case& c : cases) {
    ProxyEnv env;
    LauncherContext context;
    context.SetProxyUser(L"old");
    context.SetProxyPassword(L"old");
    EXPECT_EQ(ApplyLauncherProxyUrl(context, c.value, L"http://server/"), c.ok) << Narrow(c.value);
    EXPECT_EQ(context.proxyHost, c.host) << Narrow(c.value);
    EXPECT_EQ(context.proxyPort, c.port) << Narrow(c.value);
    EXPECT_EQ(context.proxyType, c.type) << Narrow(c.value);
    EXPECT_EQ(context.proxyUser, c.user) << Narrow(c.value);
    EXPECT_EQ(context.proxyPassword, c.password) << Narrow(c.value);
    EXPECT_EQ(context.proxyDecided, c.decided) << Narrow(c.value);
  }
}

TEST(LauncherProxyTest, DecisionSourcesAndPrecedence) {
  struct Case {
    const char* name;
    const char* environment;  // QORLAUNCHER_PROXY; null: unset
    const wchar_t* link;
    bool appliedBefore;
    bool decidedBefore;
    const char* host;
    bool decided;
    bool applied;
    const wchar_t* logged;
  };
  const Case cases[] = {
      {"env None beats the link", "None", L"http://linkproxy:1", false, false, "", true, true,
       L"QORLAUNCHER_PROXY specified: None\n"},
      {"env URL", "socks5://envproxy:1080", L"http://linkproxy:1", false, false, "envproxy", true,
       true, L"QORLAUNCHER_PROXY specified: socks5://envproxy:1080\n"},
      {"link direct", nullptr, L"direct://", false, false, "", true, true,
       L"QORLAUNCHER_PROXY specified by Server URL: direct://\n"},
      {"link system", nullptr, L"system://", false, false, "sysproxy", false, true,
       L"scheme 'http://sysproxy:3128'  => http\n"},
      {"link URL", nullptr, L"http://u:pw@linkproxy:1", false, false, "linkproxy", true, true,
       L"QORLAUNCHER_PROXY specified by Server URL: http://u:**@linkproxy:1\n"},
      {"nothing", nullptr, L"", false, false, "kept", false, false,
       L"QORLAUNCHER_PROXY specified by Server URL: \n"},
      {"already applied", "http://envproxy:1", L"", true, false, "kept", false, true, L""},
      {"already decided", "http://envproxy:1", L"", false, true, "kept", true, false, L""},
  };
  for (const Case& c : cases) {
    ProxyEnv env("discovery=http://sysproxy:3128");
    if (c.environment != nullptr) env.env.Set("QORLAUNCHER_PROXY", c.environment);
    qortest::LogCapture log(::testing::TempDir() + "launcher_proxy.log");
    LauncherContext context;
    context.verbose = true;
    context.proxyHost = "kept";
    context.launcherProxyFromUrl = c.link;
    context.proxyApplied = c.appliedBefore;
    context.proxyDecided = c.decidedBefore;
    ConfigureLauncherProxy(context, L"http://server/");
    EXPECT_EQ(context.proxyHost, c.host) << c.name;
    EXPECT_EQ(context.proxyDecided, c.decided) << c.name;
    EXPECT_EQ(context.proxyApplied, c.applied) << c.name;
    const std::wstring logged = log.Take();
    if (c.logged[0] == L'\0') {
      EXPECT_EQ(logged, L"") << c.name;
    } else {
      EXPECT_NE(logged.find(c.logged), std::wstring::npos) << c.name << "\n" << Narrow(logged);
    }
  }
}

TEST(LauncherProxyTest, LaterSourcesWinOverSystemButNotOverASettledProxy) {
  ProxyEnv env("discovery=none");
  LauncherContext context;
  ASSERT_TRUE(ApplyLauncherProxyUrl(context, L"system://", L"http://server/"));
  env.env.Set("QORLAUNCHER_PROXY", "http://envproxy:8080");
  ConfigureLauncherProxy(context, L"http://server/");
  EXPECT_EQ(context.proxyHost, "envproxy");

  // Once applied, a later link value changes nothing.
  context.launcherProxyFromUrl = L"http://other:1";
  env.env.Unset("QORLAUNCHER_PROXY");
  ConfigureLauncherProxy(context, L"http://server/");
  EXPECT_EQ(context.proxyHost, "envproxy");
}

TEST(LauncherProxyTest, CredentialsFromTheEnvironment) {
  struct Case {
    const char* name;
    const wchar_t* user;
    const wchar_t* password;
    const char* credentials;  // null: unset
    const wchar_t* newUser;
    const wchar_t* newPassword;
    const wchar_t* logged;
  };
  const Case cases[] = {
      {"none set: both taken", L"", L"", "alice:p:w@x", L"alice", L"p:w@x",
       L"Using proxy authentication from env\n"},
      {"password holding @", L"", L"", "bob:s@cret99", L"bob", L"s@cret99",
       L"QORLAUNCHER_PROXY_CRED specified: bob:********\n"},
      {"same user other case", L"Alice", L"", "alice:pw", L"Alice", L"pw",
       L"Updating proxy credentials\n"},
      {"other user", L"bob", L"", "alice:pw", L"bob", L"", L""},
      {"both set", L"bob", L"own", "alice:pw", L"bob", L"own", L""},
      {"no colon", L"", L"", "alice", L"", L"", L"Using proxy authentication from env\n"},
      {"unset", L"", L"", nullptr, L"", L"", L""},
  };
  for (const Case& c : cases) {
    ProxyEnv env;
    if (c.credentials != nullptr) env.env.Set("QORLAUNCHER_PROXY_CRED", c.credentials);
    qortest::LogCapture log(::testing::TempDir() + "proxy_cred.log");
    LauncherContext context;
    context.verbose = true;
    context.SetProxyUser(c.user);
    context.SetProxyPassword(c.password);
    ApplyProxyCredentialsFromEnv(context);
    EXPECT_EQ(context.proxyUser, c.newUser) << c.name;
    EXPECT_EQ(context.proxyPassword, c.newPassword) << c.name;
    const std::wstring logged = log.Take();
    if (c.logged[0] != L'\0') {
      EXPECT_NE(logged.find(c.logged), std::wstring::npos) << c.name << "\n" << Narrow(logged);
    }
    // The pair is logged with its password masked.
    EXPECT_EQ(logged.find(L"pw"), std::wstring::npos) << c.name;
  }
}

TEST(LauncherProxyTest, SystemProxyAnswersAndLogLines) {
  struct Case {
    const char* name;
    const char* answer;
    bool httpsDefault;
    bool debugVerbose;
    const char* host;
    int type;
    const wchar_t* user;
    const wchar_t* password;
    const wchar_t* logged;
  };
  const Case cases[] = {
      {"none", "discovery=none", true, false, "", 0, L"", L"", L"scheme ''  => direct\n"},
      {"failed open", "open=fail", true, false, "", 0, L"", L"", L"scheme ''  => direct\n"},
      {"direct answer", "discovery=direct://", true, false, "", 0, L"", L"",
       L"scheme 'direct://'  => direct\n"},
      {"https", "discovery=https://p:3129", true, false, "p", 2, L"keep", L"kept",
       L"scheme 'https://p:3129'  => https\n"},
      {"https coerced", "discovery=https://p:3129", false, false, "p", 0, L"keep", L"kept",
       L"scheme 'https://p:3129'  => http (coerced from HTTPS)\n"},
      {"credentials masked", "discovery=socks5h://alice:secret@p:1080", true, false, "p", 7,
       L"alice", L"secret", L"scheme 'socks5h://alice:******@p:1080'  => socks5h\n"},
      {"credentials shown with -dv", "discovery=socks4://alice:secret@p:1080", true, true, "p", 4,
       L"alice", L"secret", L"scheme 'socks4://alice:secret@p:1080'  => socks4\n"},
      {"static answer after a failed open", "open=fallback\nstatic=p:8080", true, false, "p", 0,
       L"keep", L"kept", L"scheme 'p:8080'  => http\n"},
  };
  for (const Case& c : cases) {
    ProxyEnv env(c.answer);
    qortest::LogCapture log(::testing::TempDir() + "system_proxy.log");
    LauncherContext context;
    context.verbose = true;
    context.httpsDefault = c.httpsDefault;
    context.debugVerbose = c.debugVerbose;
    context.proxyType = 3;
    context.SetProxyUser(L"keep");
    context.SetProxyPassword(L"kept");
    ResolveSystemProxy(context, L"http://server:1/launch");
    EXPECT_FALSE(context.proxyDecided) << c.name;
    EXPECT_EQ(context.proxyHost, c.host) << c.name;
    if (!context.proxyHost.empty()) {
      EXPECT_EQ(context.proxyType, c.type) << c.name;
    }
    EXPECT_EQ(context.proxyUser, c.user) << c.name;
    EXPECT_EQ(context.proxyPassword, c.password) << c.name;
    const std::wstring logged = log.Take();
    EXPECT_NE(logged.find(c.logged), std::wstring::npos) << c.name << "\n" << Narrow(logged);
    if (!c.debugVerbose) {
      EXPECT_EQ(logged.find(L"secret"), std::wstring::npos) << c.name;
    }
  }
}

TEST(LauncherProxyTest, SystemProxyQuietWithoutVerboseAndNothingOnceDecided) {
  ProxyEnv env("discovery=http://p:1");
  qortest::LogCapture log(::testing::TempDir() + "system_quiet.log");
  LauncherContext context;
  ResolveSystemProxy(context, L"http://server/");
  EXPECT_EQ(context.proxyHost, "p");
  EXPECT_EQ(log.Take(), L"");

  LauncherContext decided;
  decided.proxyDecided = true;
  decided.proxyHost = "settled";
  ResolveSystemProxy(decided, L"http://server/");
  EXPECT_EQ(decided.proxyHost, "settled");
}

}  // namespace
