// A real proxy's demand for credentials (407, also on an HTTPS CONNECT): one question at the
// console and one retry on a command line, none in a link run, none with proxy header tokens.
#include <string>

#include "foundation/base64.h"
#include "tests/server/http_fixture.h"
#include "tests/support/console_input.h"
#include "tests/support/proxy_peers.h"
#include "tests/support/scoped_env.h"

namespace qortest {
namespace {

constexpr int kCancelled = 22;  // CURLE_HTTP_RETURNED_ERROR

class ProxyAuthenticationTest : public HttpFixtureTest {
 protected:
  void SetUp() override {
    HttpFixtureTest::SetUp();
    tinyproxy_ = ProxyPeer::Tinyproxy(password_);
    ASSERT_TRUE(tinyproxy_->Ready()) << tinyproxy_->Error();
    env_.Set("QOR_TEST_CA_FILE", FixtureCertDir() + "/ca.pem");
    ASSERT_TRUE(server_.Load(R"({"/s": {"default": {"body": "secure"}}})"));
    Context().proxyHost = "127.0.0.1";
    Context().proxyPort = CWString(std::to_string(tinyproxy_->Port()));
    Context().proxyDecided = true;
  }

  const std::string password_ = MakeRunPassword();
  std::unique_ptr<ProxyPeer> tinyproxy_;
  ScopedEnv env_;
};

TEST_F(ProxyAuthenticationTest, ConnectDemandAsksOnceAndRetriesOnce) {
  struct Case {
    const char* name;
    std::string input;
    int result;
    size_t connects;
  };
  const Case cases[] = {
      {"right answer", "alice\n" + password_ + "\n", 0, 2},
      {"wrong password", "alice\nwrong\n", kCancelled, 2},
      {"no answer", "", kCancelled, 1},
  };
  for (const Case& c : cases) {
    Context().commandLineMode = true;
    Context().SetProxyUser(CWString());
    Context().SetProxyPassword(CWString());
    const size_t logged = tinyproxy_->Log().size();
    StdinBytes input(c.input);
    long status = 0;
    const int result = Rest(HTTP_GET, server_.HttpsUrl("/s"), status);
    EXPECT_EQ(result == 0, c.result == 0) << c.name << " " << result;
    if (c.result == 0) {
      EXPECT_EQ(ReplyText(), "secure") << c.name;
    }
    const std::string log = tinyproxy_->Log().substr(logged);
    size_t connects = 0;
    for (size_t at = log.find("CONNECT 127.0.0.1"); at != std::string::npos;
         at = log.find("CONNECT 127.0.0.1", at + 1)) {
      ++connects;
    }
    EXPECT_EQ(connects, c.connects) << c.name << "\n" << log;
  }
}

TEST_F(ProxyAuthenticationTest, LinkRunEndsCancelledWithoutAsking) {
  Context().commandLineMode = false;
  long status = 0;
  EXPECT_EQ(Rest(HTTP_GET, server_.HttpsUrl("/s"), status), kCancelled);
  EXPECT_TRUE(server_.Requests().empty());
}

TEST_F(ProxyAuthenticationTest, HeaderTokensAuthenticateWithoutAQuestion) {
  Context().commandLineMode = true;
  // Base64 of "alice:<password>", as a user writes it in -proxyheaderauth.
  const std::string encoded = Base64Encode("alice:" + password_);
  Context().proxyHeaderAuthTokens = {CAString("Proxy-Authorization: Basic " + encoded)};
  long status = 0;
  EXPECT_EQ(Rest(HTTP_GET, server_.HttpsUrl("/s"), status), 0);
  EXPECT_EQ(ReplyText(), "secure");
  EXPECT_EQ(Rest(HTTP_GET, server_.HttpUrl("/s"), status), 0);
  EXPECT_EQ(ReplyText(), "secure");
  // tinyproxy strips the header: the server never sees the credentials.
  for (const RecordedRequest& request : server_.Requests()) {
    EXPECT_TRUE(request.Header("Proxy-Authorization").empty());
  }
}

}  // namespace
}  // namespace qortest
