// Secrets in unusual spellings end to end: a proxy password holding a blank or "/", a link's
// proxy URL percent-encoded as a whole, a reply link's token in a verbose trace. The sandbox's
// sweep fails a run whose output or files show one in any spelling.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/fixture_server.h"
#include "tests/support/sandbox.h"
#include "tests/support/served_runtime.h"

namespace qortest {
namespace {

constexpr char kLaunchPath[] = "/qor/api/v2/sessions/launch/P";

class SecretSpellingsE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server_.Ready());
    WriteLauncherSettings(sandbox_, "");
  }

  std::string Url() const { return "http://127.0.0.1:" + std::to_string(server_.HttpPort()); }

  Sandbox sandbox_;
  FixtureServer server_;
  const std::string dead_ = std::to_string(ClosedLoopbackPort());
};

TEST_F(SecretSpellingsE2E, ProxyPasswordsWithBlanksOrSlashesAndEncodedProxyUrls) {
  const std::string blank = sandbox_.Secret("pass word9");
  const std::string slash = sandbox_.Secret("pass/word9");
  sandbox_.Secret("s@cret99");  // spelled s%40cret99 in the links below
  const struct {
    std::string name;
    std::vector<std::string> args;
    EnvList env;
  } cases[] = {
      {"blank in a -launcherproxyurl password",
       {"-action", "launch", "-url", Url(), "-profileid", "P", "-launcherproxyurl",
        "http://bob:" + blank + "@127.0.0.1:" + dead_},
       {}},
      {"slash in a -launcherproxyurl password",
       {"-action", "launch", "-url", Url(), "-profileid", "P", "-launcherproxyurl",
        "http://127.0.0.1:" + slash + "@127.0.0.1:" + dead_},
       {}},
      {"blank in a -proxyurl password",
       {"-action", "launch", "-url", Url(), "-profileid", "P", "-proxyurl",
        "http://bob:" + blank + "@127.0.0.1:" + dead_},
       {}},
      {"link's launcher proxy percent-encoded as a whole",
       {RuntimeLink(server_.HttpPort(), "0", "qor12", "H",
                    "&qorlauncher_proxy=http%3A%2F%2Fbob%3As%40cret99%40127.0.0.1%3A" + dead_)},
       {}},
      {"link's launcher proxy with an escaped password",
       {RuntimeLink(server_.HttpPort(), "0", "qor12", "H",
                    "&qorlauncher_proxy=http://bob:s%2540cret99@127.0.0.1:" + dead_)},
       {}},
      {"blank in a QORLAUNCHER_PROXY password",
       {"-action", "launch", "-url", Url(), "-profileid", "P"},
       {{"QORLAUNCHER_PROXY", "http://bob:" + blank + "@127.0.0.1:" + dead_}}},
  };
  for (const auto& c : cases) {
    for (const bool verbose : {false, true}) {
      SCOPED_TRACE(c.name + (verbose ? ", -v" : ""));
      ASSERT_TRUE(server_.Reset());
      std::vector<std::string> args = c.args;
      if (verbose) args.push_back("-v");
      // The sweep after the run fails the test for any spelling of a secret shown.
      const RunResult result = RunLauncher(sandbox_, Edition::Main64, args, c.env);
      EXPECT_NE(result.exitCode, -1) << result.err;
    }
  }
}

TEST_F(SecretSpellingsE2E, VerboseTraceMasksAReplyLinksTokenInBothDumpColumns) {
  const std::string token = sandbox_.Secret("TOKs5a-token-77");
  const std::string login = sandbox_.Secret("LOGs5a-login-77");
  const std::string link = "qor12://127.0.0.1:" + std::to_string(server_.HttpPort()) +
                           "/launch?param1=x&requires=rt&protocol=H/u1/" + token + "/" + login +
                           "/sid";
  ASSERT_TRUE(server_.Load(std::string("{\"") + kLaunchPath +
                           "\": {\"default\": {\"body\": \"{\\\"uriQorLauncher\\\": \\\"" + link +
                           "\\\"}\"}}}"));
  const std::string password = sandbox_.Secret("pw-spellings-1");
  const RunResult result = RunLauncher(sandbox_, Edition::Main64,
                                       {"-action", "launch", "-url", Url(), "-profileid", "P",
                                        "-username", "u", "-password", password, "-v"},
                                       {});
  EXPECT_NE(result.exitCode, -1) << result.err;
  // The trace ran and dumped the reply.
  EXPECT_NE(result.err.find("<= Recv data"), std::string::npos) << result.err;
  const std::vector<RecordedRequest> requests = server_.Requests();
  ASSERT_FALSE(requests.empty());
  EXPECT_EQ(requests[0].target, kLaunchPath);
}

}  // namespace
}  // namespace qortest
