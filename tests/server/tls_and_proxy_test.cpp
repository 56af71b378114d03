// Certificate checks on every transfer, through the test CA hook, and the launcher proxy:
// credentials, header tokens sent once, and proxy variables that are never read.
#include <string>

#include "platform/test_hooks.h"
#include "server/file_download.h"
#include "tests/server/http_fixture.h"
#include "tests/support/scoped_env.h"

namespace qortest {
namespace {

constexpr int kCertificateRefused = 60;  // CURLE_PEER_FAILED_VERIFICATION

// Skips where the build has no test hooks: the test CA cannot be named there.
bool TrustTestCa(ScopedEnv& env) {
  env.Set("QOR_TEST_CA_FILE", FixtureCertDir() + "/ca.pem");
  return platform::TestHook(L"CA_FILE").has_value();
}

using TlsAndProxyTest = HttpFixtureTest;

class TlsTest : public HttpFixtureTest, public ::testing::WithParamInterface<const char*> {};

TEST_F(TlsAndProxyTest, TestCaIsTrustedThroughTheHook) {
  ScopedEnv env;
  if (!TrustTestCa(env)) GTEST_SKIP() << "needs QOR_TEST_HOOKS";
  ASSERT_TRUE(server_.Load(R"({"/s": {"default": {"body": "secure"}}})"));
  long status = 0;
  EXPECT_EQ(Rest(HTTP_GET, server_.HttpsUrl("/s"), status), 0);
  EXPECT_EQ(ReplyText(), "secure");
  Context().connectionMode = L"s";
  const std::string target = box_.work + "/s.bin";
  EXPECT_EQ(DownloadToFile(CWString(server_.HttpsUrl("/s")), CWString(target), status), 0);
  EXPECT_EQ(ReadFileBytes(target), "secure");
}

TEST_F(TlsAndProxyTest, SystemStoreAloneRefusesTheTestCa) {
  ScopedEnv env;
  env.Unset("QOR_TEST_CA_FILE");
  ASSERT_TRUE(server_.Load(R"({"/s": {"default": {"body": "secure"}}})"));
  long status = 0;
  EXPECT_EQ(Rest(HTTP_GET, server_.HttpsUrl("/s"), status), kCertificateRefused);
  EXPECT_TRUE(server_.Requests().empty());
}

// Servers whose certificate is from another CA or for another name are refused by REST
// requests and by downloads in the https site mode alike.
TEST_P(TlsTest, WrongCertificateIsRefused) {
  FixtureServer other(GetParam());
  ASSERT_TRUE(other.Ready());
  ScopedEnv env;
  if (!TrustTestCa(env)) GTEST_SKIP() << "needs QOR_TEST_HOOKS";
  ASSERT_TRUE(other.Load(R"({"/s": {"default": {"body": "secure"}}})"));
  long status = 0;
  EXPECT_EQ(Rest(HTTP_GET, other.HttpsUrl("/s"), status), kCertificateRefused);
  Context().connectionMode = L"s";
  const std::string target = box_.work + "/s.bin";
  EXPECT_EQ(DownloadToFile(CWString(other.HttpsUrl("/s")), CWString(target), status),
            kCertificateRefused);
  EXPECT_EQ(ReadFileBytes(target), "");
  EXPECT_TRUE(other.Requests().empty());
}

INSTANTIATE_TEST_SUITE_P(Certificates, TlsTest, ::testing::Values("otherca", "wrongname"));

TEST_F(TlsAndProxyTest, ProxyReceivesBasicCredentials) {
  ASSERT_TRUE(server_.Load(R"({"/p": {"default": {"body": "via proxy"}}})"));
  Context().proxyHost = "127.0.0.1";
  Context().proxyPort = CWString(std::to_string(server_.HttpPort()));
  Context().proxyUser = L"pu";
  Context().proxyPassword = L"pp";
  long status = 0;
  // The origin's port is closed: only the proxy can answer.
  EXPECT_EQ(Rest(HTTP_GET, "http://127.0.0.1:1/p", status), 0);
  EXPECT_EQ(ReplyText(), "via proxy");
  const auto requests = server_.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].target, "http://127.0.0.1:1/p");
  EXPECT_EQ(requests[0].Header("Proxy-Authorization"), std::vector<std::string>{"Basic cHU6cHA="});
}

TEST_F(TlsAndProxyTest, ProxyHeaderTokensAreSentOncePerTransfer) {
  ASSERT_TRUE(server_.Load(R"({"/p": {"default": {"body": "ok"}}})"));
  Context().proxyHost = "127.0.0.1";
  Context().proxyPort = CWString(std::to_string(server_.HttpPort()));
  Context().proxyHeaderAuthTokens = {CAString("X-Proxy-Token: t1")};
  long status = 0;
  EXPECT_EQ(Rest(HTTP_GET, "http://127.0.0.1:1/p", status), 0);
  EXPECT_EQ(Rest(HTTP_POST, "http://127.0.0.1:1/p", status), 0);
  EXPECT_EQ(DownloadToFile(L"http://127.0.0.1:1/p", CWString(box_.work + "/p"), status), 0);
  const auto requests = server_.Requests();
  ASSERT_EQ(requests.size(), 3u);
  for (const RecordedRequest& request : requests) {
    EXPECT_EQ(request.Header("X-Proxy-Token"), std::vector<std::string>{"t1"}) << request.method;
  }
}

TEST_F(TlsAndProxyTest, ProxyVariablesOfTheEnvironmentAreIgnored) {
  ASSERT_TRUE(server_.Load(R"({"/d": {"default": {"body": "direct"}}})"));
  ScopedEnv env;
  env.Set("http_proxy", "http://127.0.0.1:1").Set("all_proxy", "http://127.0.0.1:1");
  long status = 0;
  EXPECT_EQ(Rest(HTTP_GET, server_.HttpUrl("/d"), status), 0);
  EXPECT_EQ(ReplyText(), "direct");
}

}  // namespace
}  // namespace qortest
