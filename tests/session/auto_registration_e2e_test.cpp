// Auto-registration end to end: a launch refused with 403 registers the user once with a JSON
// login request and repeats the launch; a second refusal or a bad login ends with 87.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/fixture_server.h"
#include "tests/support/sandbox.h"

namespace qortest {
namespace {

// The launch path ends in the profile id "P" that Run passes with -profileid.
constexpr char kLaunchPath[] = "/qor/api/v2/sessions/launch/P";
constexpr char kLoginPath[] = "/qor/api/v2/users/login";
constexpr char kChooser[] = "/qor/api/v2/site/util/chooser/P";

// Keeps the requests to one path in the order they arrived, so launches and logins can be counted
// apart from the chooser and other calls.
std::vector<RecordedRequest> To(const std::vector<RecordedRequest>& requests,
                                const std::string& path) {
  std::vector<RecordedRequest> matching;
  for (const RecordedRequest& request : requests) {
    if (request.path == path) matching.push_back(request);
  }
  return matching;
}

class AutoRegistrationE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server_.Ready());
    // Each test starts from empty launcher settings.
    WriteLauncherSettings(sandbox_, "");
  }

  // The launch answered by `launches` in turn, the login by `login`.
  void Script(const std::string& launches, const std::string& login) {
    // Each call of Script starts from a cleared server, so the per-case request counts in the loop
    // below cover only that case's run.
    ASSERT_TRUE(server_.Reset());
    // The launch path gives the scripted replies in turn and then its default, a 200 with launch
    // type 3 and a qor12 URI. The chooser's body "[1]" is what a successful run prints.
    ASSERT_TRUE(server_.Load(std::string("{\"") + kLaunchPath + "\": {\"replies\": [" + launches +
                             "], \"default\": {\"status\": 200, \"body\": "
                             "\"{\\\"profileId\\\":\\\"P\\\",\\\"launchType\\\":3,"
                             "\\\"uriQorLauncher\\\":\\\"qor12://h/launch\\\"}\"}}, \"" +
                             kLoginPath + "\": {\"default\": " + login + "}, \"" + kChooser +
                             "\": {\"default\": {\"body\": \"[1]\"}}}"));
  }

  // The base arguments point the launcher at the fixture over plain http with -autoregister; each
  // caller adds its own credentials.
  RunResult Run(std::vector<std::string> more) {
    std::vector<std::string> args = {
        "-action",      "launch",
        "-url",         "http://127.0.0.1:" + std::to_string(server_.HttpPort()),
        "-profileid",   "P",
        "-autoregister"};
    args.insert(args.end(), more.begin(), more.end());
    return RunLauncher(sandbox_, Edition::Main64, args, {});
  }

  Sandbox sandbox_;
  FixtureServer server_;
  const std::string password_ = sandbox_.Secret("pw-registration-1");
  const std::string key_ = sandbox_.Secret("KEY-registration-1");
};

// The 403 refusal that makes the launcher register the user.
constexpr char k403[] = R"({"status": 403, "body": "{\"code\":2,\"message\":\"no user\"}"})";
// A login reply whose "login" has several characters; the one-character reply in the table below
// ends the run with 87.
constexpr char kLoginOk[] = R"({"body": "{\"login\":\"ja\",\"name\":\"José A\"}"})";

TEST_F(AutoRegistrationE2E, RegistersOnceAndRepeatsTheLaunch) {
  Script(k403, kLoginOk);
  const RunResult result = Run(
      {"-username", "u", "-password", password_, "-fullname", "Jos\xc3\xa9 A", "-email", "e@x"});
  EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
  EXPECT_EQ(result.out, "[1]\n");
  const std::vector<RecordedRequest> requests = server_.Requests();
  // Two launch requests are expected: the refused one and the repeat after the single login.
  EXPECT_EQ(To(requests, kLaunchPath).size(), 2u);
  const std::vector<RecordedRequest> logins = To(requests, kLoginPath);
  ASSERT_EQ(logins.size(), 1u);
  EXPECT_EQ(logins[0].method, "POST");
  // The body is tab-indented JSON with only fullName and email; the username and password are not
  // part of it.
  EXPECT_EQ(logins[0].body, "{\n\t\"fullName\":\t\"Jos\xc3\xa9 A\",\n\t\"email\":\t\"e@x\"\n}");
  EXPECT_EQ(logins[0].Header("Content-Type"), std::vector<std::string>{"application/json"});
  EXPECT_EQ(logins[0].Header("Accept"), std::vector<std::string>{"application/json,text/plain"});
  EXPECT_TRUE(logins[0].Header("Expect").empty());
  EXPECT_EQ(logins[0].Header("X-Requested-By"), std::vector<std::string>{"QORLauncher"});
}

TEST_F(AutoRegistrationE2E, KeyAuthWithoutNamesSendsOneContentType) {
  Script(k403, kLoginOk);
  const RunResult result = Run({"-keyauth", key_});
  EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
  const std::vector<RecordedRequest> logins = To(server_.Requests(), kLoginPath);
  ASSERT_EQ(logins.size(), 1u);
  // With no names given, the body is an empty object, and the key is sent in the Authorization
  // header after "QOR ".
  EXPECT_EQ(logins[0].body, "{\n}");
  EXPECT_EQ(logins[0].Header("Content-Type"), std::vector<std::string>{"application/json"});
  EXPECT_EQ(logins[0].Header("Authorization"), std::vector<std::string>{"QOR " + key_});
}

TEST_F(AutoRegistrationE2E, ASecondRefusalOrABadLoginEndsWith87) {
  const struct {
    const char* name;
    std::string launches;
    std::string login;
    // The number of launch requests each case expects.
    size_t launchPosts;
    std::string err;  // a part of standard error
  } cases[] = {
      {"403 twice", std::string(k403) + ", " + k403, kLoginOk, 2,
       "Auto Create User already attempted - will only try once.\n"},
      {"one-character login", k403, R"({"body": "{\"login\":\"a\"}"})", 1, ""},
      {"login refused", k403, R"({"status": 409, "body": "{\"code\":7,\"message\":\"taken\"}"})", 1,
       ""},
  };
  // Every case must end with 87, print nothing on standard output and send exactly one login. Only
  // "403 twice" launches twice, because after a bad login the launch is not repeated.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Script(c.launches, c.login);
    const RunResult result = Run({"-username", "u", "-password", password_});
    EXPECT_EQ(result.exitCode, 87) << result.out << result.err;
    EXPECT_EQ(result.out, "");
    // An empty c.err is found at position 0, so the two login cases accept any standard error.
    EXPECT_NE(result.err.find(c.err), std::string::npos) << result.err;
    const std::vector<RecordedRequest> requests = server_.Requests();
    EXPECT_EQ(To(requests, kLaunchPath).size(), c.launchPosts);
    EXPECT_EQ(To(requests, kLoginPath).size(), 1u);
  }
}

}  // namespace
}  // namespace qortest
