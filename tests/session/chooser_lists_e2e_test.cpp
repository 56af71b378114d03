// Lists for an outside chooser end to end: the built launcher prints the server's node,
// node-group, reuse, resume and join lists in their forms and ends with their exit codes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/fixture_server.h"
#include "tests/support/sandbox.h"

namespace qortest {
namespace {

constexpr char kLaunchPath[] = "/qor/api/v2/sessions/launch/P";
constexpr char kChooser[] = "/qor/api/v2/site/util/chooser/P";
constexpr char kChooserGroup[] = "/qor/api/v2/site/util/choosergroup/P";
constexpr char kSuspended[] = "/qor/api/v2/sessions?where_status=Suspended";
constexpr char kInvited[] = "/qor/api/v2/sessions?where_status=Invited";

// Builds a JSON string literal for the fixture script: newline, tab, quote and backslash are
// escaped, and every other byte is copied as it is. For example, a"b becomes "a\"b".
std::string Quoted(const std::string& text) {
  std::string quoted = "\"";
  for (const char c : text) {
    if (c == '\n') {
      quoted += "\\n";
    } else if (c == '\t') {
      quoted += "\\t";
    } else {
      if (c == '"' || c == '\\') quoted += '\\';
      quoted += c;
    }
  }
  return quoted + "\"";
}

// A fixture route serving `status` with `body`.
std::string Route(const std::string& route, int status, const std::string& body) {
  // For example, Route("/x", 200, "[]") gives "/x": {"default": {"status": 200, "body": "[]"}}.
  return Quoted(route) + ": {\"default\": {\"status\": " + std::to_string(status) +
         ", \"body\": " + Quoted(body) + "}}";
}

class ChooserListsE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server_.Ready());
    WriteLauncherSettings(sandbox_, "");
  }

  std::string Url() const { return "http://127.0.0.1:" + std::to_string(server_.HttpPort()); }

  Sandbox sandbox_;
  // Members are initialized in declaration order, so sandbox_ exists before Secret is called on
  // it.
  const std::string password_ = sandbox_.Secret("pw-chooser-list-1");
  FixtureServer server_;
};

TEST_F(ChooserListsE2E, ListsPrintInTheirFormsWithTheirExitCodes) {
  // Irregular spacing, a newline and a tab, which the node list case expects to be printed exactly
  // as the server sent it.
  const std::string spaced = "[ {\"id\" :  \"n1\"},\n\t{\"id\":\"n2\"} ]";
  // s1 (status 3, sharing 0, with userName) and s2 (status 2, sharing 1): the resume case keeps
  // only s1, and the reuse case prints both in compact form.
  const std::string sessions =
      "[\n  {\"id\": \"s1\", \"status\": 3, \"sharingState\": 0, \"userName\": \"u\"},\n"
      "  {\"id\": \"s2\", \"status\": 2, \"sharingState\": 1}\n]";
  const std::string link = "qor12://127.0.0.1/launch";
  const std::string noNodes =
      "Failed to launch. No -selectednodeid argument provided and unable to generate Available "
      "Node list.\n";
  const std::string noSuspended = "\nNo available suspended sessions to resume.\n\n";
  const std::string noShared = "\nNo available shared sessions to join.\n\n";
  // A list can be printed and the run can still end with 87, as in the empty filtered resume list
  // and the join item without userName.
  const struct {
    std::string name;
    std::string action;  // launch, resume or join
    std::string routes;
    std::string listPath;  // the list request's target
    int exitCode;
    std::string out;  // standard output exactly
    // An empty part matches any text, because find("") returns 0.
    std::string err;  // a part of standard error ("" for any)
  } cases[] = {
      {"node list as sent", "launch",
       Route(kLaunchPath, 200,
             "{\"profileId\":\"P\",\"launchType\":3,\"uriQorLauncher\":" + Quoted(link) + "}") +
           ", " + Route(kChooser, 200, spaced),
       kChooser, 0, spaced + "\n", ""},
      {"node-group list", "launch",
       Route(kLaunchPath, 200,
             "{\"profileId\":\"P\",\"launchType\":4,\"uriQorLauncher\":" + Quoted(link) + "}") +
           ", " + Route(kChooserGroup, 200, "[]"),
       kChooserGroup, 0, "[]\n", ""},
      {"chooser error with a JSON code", "launch",
       Route(kLaunchPath, 200,
             "{\"profileId\":\"P\",\"launchType\":3,\"uriQorLauncher\":" + Quoted(link) + "}") +
           ", " + Route(kChooser, 500, R"({"code":12,"message":"no nodes"})"),
       kChooser, 87, "",
       "\nLauncher's server request failed.  Error code 12 (500)\nServer reply: no nodes\n\n" +
           noNodes},
      {"chooser reply not JSON", "launch",
       Route(kLaunchPath, 200,
             "{\"profileId\":\"P\",\"launchType\":3,\"uriQorLauncher\":" + Quoted(link) + "}") +
           ", " + Route(kChooser, 200, "oops"),
       kChooser, 87, "", "\nChooser reply is not JSON.\n\n" + noNodes},
      {"reuse list compact", "launch",
       Route(kLaunchPath, 200,
             "{\"profileId\":\"P\",\"launchType\":2,\"uriQorLauncher\":" + Quoted(link) +
                 ",\"sessions\": " + sessions + "}"),
       kLaunchPath, 0,
       R"([{"id":"s1","status":3,"sharingState":0,"userName":"u"},{"id":"s2","status":2,"sharingState":1}])"
       "\n",
       ""},
      {"resume list filtered", "resume", Route(kSuspended, 200, sessions), kSuspended, 0,
       R"([{"id":"s1","status":3,"sharingState":0,"userName":"u"}])"
       "\n",
       ""},
      {"resume 204", "resume", Route(kSuspended, 204, ""), kSuspended, 87, "", noSuspended},
      {"resume filtered empty", "resume", Route(kSuspended, 200, R"([{"id":"x","status":2}])"),
       kSuspended, 87, "[]\n", noSuspended},
      {"join item without userName", "join",
       Route(kInvited, 200, R"([{"id":"j","status":2,"sharingState":1,"display":1}])"), kInvited,
       87,
       R"([{"id":"j","status":2,"sharingState":1,"display":1}])"
       "\n",
       noShared},
      {"session list error", "resume", Route(kSuspended, 404, ""), kSuspended, 87, "",
       "\nLauncher's server request failed.  Error code 0 (404)\nServer reply: \n\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(server_.Reset());
    // The routes of each case are joined with commas and wrapped in braces here to make one JSON
    // object.
    ASSERT_TRUE(server_.Load("{" + c.routes + "}"));
    std::vector<std::string> args = {"-action",   c.action, "-url",      Url(),
                                     "-username", "u",      "-password", password_};
    // Only launch needs a profile id; resume and join ask for the session lists.
    if (c.action == "launch") args.insert(args.end(), {"-profileid", "P"});
    const RunResult result = RunLauncher(sandbox_, Edition::Main64, args, {});
    EXPECT_EQ(result.exitCode, c.exitCode) << result.out << result.err;
    EXPECT_EQ(result.out, c.out);
    EXPECT_NE(result.err.find(c.err), std::string::npos) << result.err;
    const std::vector<RecordedRequest> requests = server_.Requests();
    ASSERT_FALSE(requests.empty());
    // A reuse list comes from the launch reply itself (a POST); every other list comes from its
    // own GET.
    EXPECT_EQ(requests.back().method, c.listPath == kLaunchPath ? "POST" : "GET");
    EXPECT_EQ(requests.back().target, c.listPath);
  }
}

}  // namespace
}  // namespace qortest
