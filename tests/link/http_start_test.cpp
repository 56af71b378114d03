// The HTTP library's start with its settings, and the save and clearing of the variables the
// library would read.
#include "link/http_start.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

#include "context/launcher_context.h"
#include "link/http_environment.h"
#include "tests/support/launcher_settings.h"

namespace {

#if defined(QOR_TEST_HOOKS)
TEST(HttpStartTest, GlobalStartOnceAndAFreshHandleEachTime) {
  qortest::LauncherSettings hives;
  LauncherContext context;
  std::set<CURL*> handles;
  for (int parse = 0; parse < 3; ++parse) {
    context.reply.length = 5;
    context.errorBuffer[0] = 'x';
    ASSERT_TRUE(InitHttp(context, context.httpInitialised));
    EXPECT_TRUE(context.httpInitialised);
    EXPECT_EQ(context.reply.length, 0u);
    EXPECT_EQ(context.errorBuffer[0], '\0');
    EXPECT_EQ(context.stderrFile, stderr);
    handles.insert(context.httpHandle);
  }
  EXPECT_EQ(handles.size(), 3u);
  EXPECT_EQ(context.httpHandles.size(), 3u);
  context.EndRun();
  EXPECT_FALSE(context.httpInitialised);
}

TEST(HttpStartTest, HttpsSettings) {
  const struct {
    const char* values;
    bool httpsDefault;
    bool allowLegacyRenegotiation;
  } cases[] = {
      {"", true, false},
      {"\"QORLAUNCHER_HTTPSDEFAULT\"=dword:00000000\n", false, false},
      {"\"QORLAUNCHER_HTTPSDEFAULT\"=dword:00000100\n", false, false},
      {"\"QORLAUNCHER_HTTPSDEFAULT\"=dword:00000002\n", true, false},
      // Text is read as a hexadecimal number: "100" is 0x100, low byte 0.
      {"\"QORLAUNCHER_HTTPSDEFAULT\"=\"100\"\n", false, false},
      {"\"QORAllowLegacyRenegotiation\"=dword:00000001\n", true, true},
      {"\"QORAllowLegacyRenegotiation\"=dword:ffffffff\n", true, false},
  };
  qortest::LauncherSettings hives;
  LauncherContext context;
  for (const auto& c : cases) {
    hives.Write(c.values);
    ASSERT_TRUE(InitHttp(context, context.httpInitialised));
    EXPECT_EQ(context.httpsDefault, c.httpsDefault) << c.values;
    EXPECT_EQ(context.allowLegacyRenegotiation, c.allowLegacyRenegotiation) << c.values;
  }
  context.EndRun();
}
#endif

TEST(HttpEnvironmentTest, SaveAndClear) {
  qortest::ScopedEnv env;
  for (const char* name :
       {"HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY", "NO_PROXY", "CURL_SSL_BACKEND", "SSLKEYLOGFILE",
        "SSL_DIR", "NTLMUSER", "LOGNAME", "http_proxy", "https_proxy", "all_proxy", "no_proxy",
        "HTTP_PROXY_QORSAVED", "ALL_PROXY_QORSAVED", "HTTPS_PROXY_QORSAVED", "http_proxy_QORSAVED",
        "NO_PROXY_QORSAVED"}) {
    env.Unset(name);
  }
  env.Set("HTTPS_PROXY", "http://p:1")
      .Set("http_proxy", "http://q:2")
      .Set("ALL_PROXY", "http://\xff\xfe:\xc3@h:3")
      .Set("NO_PROXY", "")
      .Set("QOR_T_UNRELATED", "stays");
  SaveAndClearHttpEnvironment();
  const struct {
    const char* name;
    const char* value;  // null: unset
  } expected[] = {
      {"HTTPS_PROXY", nullptr},         {"HTTPS_PROXY_QORSAVED", "http://p:1"},
      {"http_proxy", nullptr},          {"http_proxy_QORSAVED", "http://q:2"},
      {"ALL_PROXY", nullptr},           {"ALL_PROXY_QORSAVED", "http://\xff\xfe:\xc3@h:3"},
      {"HTTP_PROXY_QORSAVED", nullptr}, {"NO_PROXY", ""},
      {"NO_PROXY_QORSAVED", nullptr},   {"QOR_T_UNRELATED", "stays"},
  };
  for (const auto& e : expected) {
    const char* value = std::getenv(e.name);
    if (e.value == nullptr) {
      EXPECT_EQ(value, nullptr) << e.name;
    } else {
      ASSERT_NE(value, nullptr) << e.name;
      EXPECT_STREQ(value, e.value) << e.name;
    }
  }
}

}  // namespace
