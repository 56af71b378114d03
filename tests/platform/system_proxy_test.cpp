// The Linux system proxy: libproxy's answer mapped, and real libproxy run offline on the proxy
// variables the launcher saved away.
#include "platform/system_proxy.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "tests/support/scoped_env.h"

namespace {

using platform::ProxyLookup;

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
    for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "no_proxy",
                             "NO_PROXY", "QOR_TEST_SYSTEM_PROXY"}) {
      env.Unset(name).Unset(std::string(name) + "_QORSAVED");
    }
    // A live variable the launcher left must come back untouched.
    env.Set("NO_PROXY", "live.test");
    for (const auto& [name, value] : c.saved) env.Set(name, value);
    // Desktop settings must not answer in place of the variables.
    env.Set("XDG_CURRENT_DESKTOP", "").Unset("DESKTOP_SESSION").Unset("KDE_FULL_SESSION");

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

}  // namespace
