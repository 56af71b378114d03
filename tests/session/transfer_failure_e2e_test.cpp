// A failed transfer reads the same on every road: the REST requests (launch, resume, the server
// version) and a launch link's runtime download each name the library's detail, which of the
// proxy or the server refused or could not be reached, and its address without credentials.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/support/fixture_server.h"
#include "tests/support/proxy_peers.h"
#include "tests/support/sandbox.h"
#include "tests/support/sandbox_files.h"

namespace qortest {
namespace {

struct Road {
  const char* name;
  std::vector<std::string> args;  // "ORIGIN" stands for the server's origin, "HOSTPORT" for its
                                  // host and port, "MODE" for the link's connection mode
  int exitCode;
};

std::vector<Road> Roads() {
  return {
      {"launch", {"-action", "launch", "-url", "ORIGIN", "-profileid", "P", "-keyauth", "K"}, 87},
      {"resume", {"-action", "resume", "-url", "ORIGIN", "-sessionid", "S", "-keyauth", "K"}, 87},
      {"server version", {"-action", "serverlauncherversion", "-url", "ORIGIN"}, 2},
      {"link",
       {"qor12://HOSTPORT/launch?param1=x&param2=0&requires=rt&protocol=MODE/user/token/login/sid"},
       2},
  };
}

struct Failure {
  const char* name;
  bool https;         // the server is asked over HTTPS, its CA unknown to the launcher
  std::string proxy;  // QORLAUNCHER_PROXY; empty: none
  std::string text;   // a part of standard error and of the log, the same on every road
};

void Replace(std::string& text, const std::string& mark, const std::string& value) {
  for (size_t at; (at = text.find(mark)) != std::string::npos;)
    text.replace(at, mark.size(), value);
}

TEST(TransferFailureE2E, EveryRoadNamesTheSameCause) {
  FixtureServer server;
  ASSERT_TRUE(server.Ready());
  const std::string password = MakeRunPassword();
  const std::unique_ptr<ProxyPeer> proxy = ProxyPeer::Tinyproxy(password);
  ASSERT_TRUE(proxy->Ready()) << proxy->Error();
  const std::string proxyAt = "127.0.0.1:" + std::to_string(proxy->Port());
  const std::string closed = std::to_string(ClosedLoopbackPort());
  const std::string https = "https://127.0.0.1:" + std::to_string(server.HttpsPort());
  const Failure failures[] = {
      // tinyproxy answers a plain request with wrong credentials with a 401 page of its own.
      {"proxy refusing the credentials", false, "http://alice:wrong-" + password + "@" + proxyAt,
       "The proxy refused the credentials (HTTP status 401)."},
      {"proxy that is not there", false, "http://alice:" + password + "@127.0.0.1:" + closed,
       "The proxy 127.0.0.1:" + closed +
           " could not be reached: Failed to connect to 127.0.0.1 "
           "port " +
           closed + " after "},
      {"server certificate of an unknown CA", true, "",
       "The TLS connection to the server " + https +
           " failed: SSL certificate problem: unable to get local issuer certificate. (60)."},
  };
  for (const Failure& failure : failures) {
    SCOPED_TRACE(failure.name);
    const int port = failure.https ? server.HttpsPort() : server.HttpPort();
    const std::string hostPort = "127.0.0.1:" + std::to_string(port);
    for (const Road& road : Roads()) {
      SCOPED_TRACE(road.name);
      Sandbox sandbox;
      std::vector<std::string> args = road.args;
      for (std::string& arg : args) {
        Replace(arg, "ORIGIN", (failure.https ? "https://" : "http://") + hostPort);
        Replace(arg, "HOSTPORT", hostPort);
        Replace(arg, "MODE", failure.https ? "S" : "H");
      }
      EnvList env;
      if (!failure.proxy.empty()) env.emplace_back("QORLAUNCHER_PROXY", failure.proxy);
      const RunResult result = RunLauncher(sandbox, Edition::Main64, args, env);
      EXPECT_EQ(result.exitCode, road.exitCode) << result.err;
      EXPECT_NE(result.err.find(failure.text), std::string::npos) << result.err;
      EXPECT_TRUE(LogHolds(sandbox, failure.text)) << failure.text;
      // Neither the proxy's page, escaped line by line, nor a credential is shown.
      EXPECT_EQ(result.err.find("\\x0A"), std::string::npos) << result.err;
      EXPECT_EQ(result.err.find("<html"), std::string::npos) << result.err;
      EXPECT_EQ(result.err.find(password), std::string::npos) << result.err;
    }
  }
  EXPECT_TRUE(server.Requests().empty());
}

}  // namespace
}  // namespace qortest
