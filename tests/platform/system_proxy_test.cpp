// The Linux system proxy: libproxy's answer mapped, and real libproxy run offline on the proxy
// variables the launcher saved away.
#include "platform/system_proxy.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <vector>

#include "platform/loaded_modules.h"
#include "platform/text.h"
#include "tests/support/scoped_env.h"
#include "tests/support/silent_listener.h"

namespace {

using platform::ProxyLookup;

// Only libproxy's variables and the named hooks count; desktop settings answer nothing.
void ClearProxySources(qortest::ScopedEnv& env) {
  for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "no_proxy",
                           "NO_PROXY", "QOR_TEST_SYSTEM_PROXY"}) {
    env.Unset(name).Unset(std::string(name) + "_QORSAVED");
  }
  env.Set("XDG_CURRENT_DESKTOP", "").Unset("DESKTOP_SESSION").Unset("KDE_FULL_SESSION");
  env.Unset("QOR_TEST_SYSTEM_PROXY_DEADLINE_S").Unset("QOR_TEST_SYSTEM_PROXY_MEMORY_MB");
}

TEST(SystemProxyTest, LibproxyAnswersMapped) {
  const char* direct[] = {"direct://", nullptr};
  const char* none[] = {nullptr};
  const char* list[] = {"socks://s:1080", "http://p:3128", "socks5://t:1", nullptr};
  struct Case {
    const char* const* answer;
    ProxyLookup lookup;
    const char* proxies;
  };
  const Case cases[] = {
      {nullptr, ProxyLookup::Failed, ""},
      {direct, ProxyLookup::NoProxy, ""},
      {none, ProxyLookup::NoProxy, ""},
      {list, ProxyLookup::Found, "socks5://s:1080;http://p:3128;socks5://t:1"},
  };
  for (const Case& c : cases) {
    std::string proxies = "stale";
    EXPECT_EQ(platform::MapLibproxyAnswer(c.answer, proxies), c.lookup);
    EXPECT_EQ(proxies, c.proxies);
  }
}

// Real libproxy on the saved copies only: the live variables are what they were afterwards.
TEST(SystemProxyTest, LibproxyReadsTheSavedVariablesOnly) {
  struct Case {
    const char* name;
    std::vector<std::pair<const char*, const char*>> saved;
    ProxyLookup lookup;
    const char* proxies;
  };
  const Case cases[] = {
      {"socks5h",
       {{"https_proxy_QORSAVED", "socks5h://127.0.0.1:9"}},
       ProxyLookup::Found,
       "socks5h://127.0.0.1:9"},
      {"socks",
       {{"https_proxy_QORSAVED", "socks://127.0.0.1:9"}},
       ProxyLookup::Found,
       "socks5://127.0.0.1:9"},
      {"no_proxy",
       {{"https_proxy_QORSAVED", "http://127.0.0.1:9"}, {"no_proxy_QORSAVED", "server.test"}},
       ProxyLookup::NoProxy,
       ""},
      {"nothing saved", {}, ProxyLookup::NoProxy, ""},
  };
  for (const Case& c : cases) {
    qortest::ScopedEnv env;
    ClearProxySources(env);
    // A live variable the launcher left must come back untouched.
    env.Set("NO_PROXY", "live.test");
    for (const auto& [name, value] : c.saved) env.Set(name, value);

    auto source = platform::OpenSystemProxy(L"agent", platform::ProxyAccess::Automatic);
    ASSERT_NE(source, nullptr) << c.name;
    platform::UserProxySettings settings;
    EXPECT_FALSE(source->ReadUserSettings(settings)) << c.name;
    std::string proxies;
    EXPECT_EQ(source->ProxyForUrl(L"https://server.test", L"", proxies), c.lookup) << c.name;
    EXPECT_EQ(proxies, c.proxies) << c.name;
    EXPECT_EQ(std::getenv("https_proxy"), nullptr) << c.name;
    EXPECT_EQ(std::getenv("no_proxy"), nullptr) << c.name;
    ASSERT_NE(std::getenv("NO_PROXY"), nullptr) << c.name;
    EXPECT_STREQ(std::getenv("NO_PROXY"), "live.test") << c.name;
  }
}

#if defined(QOR_TEST_HOOKS)
// Real PAC scripts through libproxy's JavaScript engine: a script that never returns, one that
// allocates without end and a PAC server that never answers are each abandoned at their bound,
// and no helper process is left behind; a script that answers is heard.
TEST(SystemProxyTest, RunawayPacLookupsAreAbandonedAtTheirBound) {
  qortest::SilentListener silent;
  ASSERT_NE(silent.Port(), 0);
  const std::string pacFile = ::testing::TempDir() + "system_proxy_test.pac";
  struct Case {
    const char* name;
    std::string script;  // written to the PAC file; "" asks the silent server instead
    const char* deadline;
    const char* memory;
    ProxyLookup lookup;
    const char* answer;
  };
  const Case cases[] = {
      {"answering", "function FindProxyForURL(u, h) { return 'PROXY p.test:3128'; }", nullptr,
       nullptr, ProxyLookup::Found, "http://p.test:3128"},
      {"endless loop", "function FindProxyForURL(u, h) { while (true) {} }", "2", nullptr,
       ProxyLookup::Abandoned, "no answer within 2 s"},
      {"allocating",
       "function FindProxyForURL(u, h) { var a = []; var i = 0; while (true) a.push('x' + i++); }",
       nullptr, "64", ProxyLookup::Abandoned, "it used more than 64 MiB"},
      {"silent PAC server", "", "2", nullptr, ProxyLookup::Abandoned, "no answer within 2 s"},
  };
  for (const Case& c : cases) {
    qortest::ScopedEnv env;
    ClearProxySources(env);
    if (c.deadline != nullptr) env.Set("QOR_TEST_SYSTEM_PROXY_DEADLINE_S", c.deadline);
    if (c.memory != nullptr) env.Set("QOR_TEST_SYSTEM_PROXY_MEMORY_MB", c.memory);
    if (c.script.empty()) {
      env.Set("https_proxy_QORSAVED",
              "pac+http://127.0.0.1:" + std::to_string(silent.Port()) + "/proxy.pac");
    } else {
      std::ofstream(pacFile) << c.script << "\n";
      env.Set("https_proxy_QORSAVED", "pac+file://" + pacFile);
    }

    auto source = platform::OpenSystemProxy(L"agent", platform::ProxyAccess::Automatic);
    ASSERT_NE(source, nullptr) << c.name;
    std::string answer;
    EXPECT_EQ(source->ProxyForUrl(L"https://server.test", L"", answer), c.lookup) << c.name;
    EXPECT_EQ(answer.substr(0, answer.find(';')), c.answer) << c.name;
    // The helper was ended and reaped: this process has no child left.
    int status = 0;
    errno = 0;
    EXPECT_EQ(waitpid(-1, &status, WNOHANG), -1) << c.name;
    EXPECT_EQ(errno, ECHILD) << c.name;
  }
}
// A module the helper's check names comes back in place of an answer and goes to the guard.
TEST(SystemProxyTest, ForeignModuleInTheHelperGoesToTheGuard) {
  qortest::ScopedEnv env;
  ClearProxySources(env);
  env.Set("https_proxy_QORSAVED", "http://127.0.0.1:9");
  env.Set("QOR_TEST_HELPER_FOREIGN_MODULE", "/srv/planted/x.so");
  static std::wstring reported;
  platform::ModuleLoadGuard guard;
  guard.foreignInHelper = [](const std::wstring& module) { reported = module; };
  const platform::ModuleLoadGuard saved = platform::GetModuleLoadGuard();
  platform::SetModuleLoadGuard(guard);
  auto source = platform::OpenSystemProxy(L"agent", platform::ProxyAccess::Automatic);
  ASSERT_NE(source, nullptr);
  std::string answer;
  EXPECT_EQ(source->ProxyForUrl(L"https://server.test", L"", answer), ProxyLookup::Abandoned);
  platform::SetModuleLoadGuard(saved);
  EXPECT_EQ(answer,
            "the helper loaded /srv/planted/x.so, outside the folders trusted for libraries");
  EXPECT_EQ(reported, L"/srv/planted/x.so");
}

// A library libproxy loads in the helper is judged before it is mapped: one refused ends the
// helper with its path in place of an answer, which goes to the guard.
TEST(SystemProxyTest, LoadRefusedInTheHelperGoesToTheGuard) {
  qortest::ScopedEnv env;
  ClearProxySources(env);
  env.Set("https_proxy_QORSAVED", "http://127.0.0.1:9");
  env.Set("QOR_TEST_HELPER_REFUSED_LOAD", "/libproxy/");
  static std::wstring reported;
  reported.clear();
  platform::ModuleLoadGuard guard;
  guard.foreignInHelper = [](const std::wstring& module) { reported = module; };
  const platform::ModuleLoadGuard saved = platform::GetModuleLoadGuard();
  platform::SetModuleLoadGuard(guard);
  auto source = platform::OpenSystemProxy(L"agent", platform::ProxyAccess::Automatic);
  ASSERT_NE(source, nullptr);
  std::string answer;
  EXPECT_EQ(source->ProxyForUrl(L"https://server.test", L"", answer), ProxyLookup::Abandoned);
  platform::SetModuleLoadGuard(saved);
  // libproxy's modules, from the system's library folder.
  const std::string module = platform::EncodeUtf8(reported);
  EXPECT_TRUE(module.starts_with("/usr/lib/") && module.find("/libproxy/") != std::string::npos)
      << module;
  EXPECT_EQ(answer, "the helper loaded " + module + ", outside the folders trusted for libraries");
}
#endif

}  // namespace
