// Values placed in a request path end to end: a "." or ".." given for a profile, a session or a
// link's user stays its own path segment, so the request and its credentials go to the
// endpoint meant and no other.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/fixture_server.h"
#include "tests/support/sandbox.h"

namespace qortest {
namespace {

class PathSegmentsE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server_.Ready());
    WriteLauncherSettings(sandbox_, "");
  }

  std::string Url() const { return "http://127.0.0.1:" + std::to_string(server_.HttpPort()); }

  std::string Link(const std::string& action, const std::string& query) const {
    return "qor12://127.0.0.1:" + std::to_string(server_.HttpPort()) + "/" + action + "?" + query;
  }

  Sandbox sandbox_;
  const std::string password_ = sandbox_.Secret("pw-path-segment-1");
  FixtureServer server_;
};

TEST_F(PathSegmentsE2E, DotValuesStayTheirOwnSegment) {
  const std::vector<std::string> login = {"-url", Url(), "-username", "u", "-password", password_};
  const struct {
    std::string name;
    std::vector<std::string> args;
    std::vector<std::string> targets;  // "METHOD target" of each request, in order
  } cases[] = {
      {"launch, profile ..",
       {"-action", "launch", "-profileid", ".."},
       {"POST /qor/api/v2/sessions/launch/%2E%2E"}},
      {"launch, profile .",
       {"-action", "launch", "-profileid", "."},
       {"POST /qor/api/v2/sessions/launch/%2E"}},
      {"launch, profile already escaped",
       {"-action", "launch", "-profileid", "%2E%2E"},
       {"POST /qor/api/v2/sessions/launch/%2E%2E"}},
      {"launch, profile with dots inside",
       {"-action", "launch", "-profileid", "..."},
       {"POST /qor/api/v2/sessions/launch/..."}},
      {"resume, session ..",
       {"-action", "resume", "-sessionid", ".."},
       {"POST /qor/api/v2/sessions/%2E%2E?action=resume"}},
      {"join, session .",
       {"-action", "join", "-sessionid", "."},
       {"POST /qor/api/v2/sessions/%2E?action=join"}},
      {"selectnode link, user ..",
       {Link("selectnode", "profileid=P&sessionid=S&protocol=h/../TOKEN1/LOGIN1/x")},
       {"GET /qor/api/v2/site/util/chooser/dashboard/P/%2E%2E/TOKEN1",
        "POST /qor/api/v1/events/%2E%2E/TOKEN1"}},
      {"selectnodegroup link, profile . and token ..",
       {Link("selectnodegroup", "profileid=.&sessionid=S&protocol=h/user/../LOGIN1/x")},
       {"GET /qor/api/v2/site/util/choosergroup/dashboard/%2E/user/%2E%2E",
        "POST /qor/api/v1/events/user/%2E%2E"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(server_.Reset());
    std::vector<std::string> args = c.args;
    if (!args[0].starts_with("qor12:")) args.insert(args.end(), login.begin(), login.end());
    const RunResult result = RunLauncher(sandbox_, Edition::Main64, args, {});
    EXPECT_NE(result.exitCode, -1) << result.err;
    std::vector<std::string> sent;
    for (const RecordedRequest& request : server_.Requests()) {
      sent.push_back(request.method + " " + request.target);
    }
    EXPECT_EQ(sent, c.targets) << result.err;
  }
}

}  // namespace
}  // namespace qortest
