// Hostile servers end to end: a reply read into memory that never ends stops at its ceiling, one
// that drips ends at the speed floor or its deadline, a redirect to another origin is never
// followed (but the host's own move to https is); each request that meets one ends with its
// failure and the cause.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/test_hooks.h"
#include "tests/support/fixture_server.h"
#include "tests/support/sandbox.h"
#include "tests/support/scoped_env.h"
#include "tests/support/utf16_text.h"

namespace qortest {
namespace {

constexpr char kLaunchPath[] = "/qor/api/v2/sessions/launch/P";
// 16777216 is 16 × 1024 × 1024; the server launcher version case expects a 65536-byte ceiling
// instead, so that case spells its own cause.
constexpr char kCause[] = "The server's reply is larger than 16777216 bytes; not read.";

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

class HostileServerE2E : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(server_.Ready()); }

  std::string Url() const { return "http://127.0.0.1:" + std::to_string(server_.HttpPort()); }
  // The launcher's log in the sandbox home is passed through AsciiOfUtf16Le so that plain
  // substrings can be searched in it.
  std::string LogText() const {
    return AsciiOfUtf16Le(ReadFileBytes(sandbox_.home + "/.qorc-webcache/qorlauncher.log"));
  }

  Sandbox sandbox_;
  FixtureServer server_;
  // Members initialise in declaration order, so key_ is built only after sandbox_ exists; moving
  // it above sandbox_ would call Secret on a sandbox not yet constructed.
  const std::string key_ = sandbox_.Secret("K-endless-key-7");
};

TEST_F(HostileServerE2E, EndlessRepliesStopAtTheCeiling) {
  const std::string endless = R"({"default": {"endless": true}})";
  // Points at the fixture server's /selectnode, so a launch reply carrying it with launchType 3
  // sends the run on to fetch the node chooser list.
  const std::string chooserLink =
      "qor12://127.0.0.1:" + std::to_string(server_.HttpPort()) + "/selectnode?x";
  struct Case {
    const char* name;
    std::vector<std::string> args;  // after -url URL
    std::string routes;
    int exitCode;
    std::string shown;   // a part of standard output and standard error together
    std::string logged;  // a part of the log
  };
  // In registration, the launch path answers 403 with an empty body, and -autoregister then turns
  // the run to users/login, which never ends. In node chooser, the console shows only the chooser
  // failure, so the ceiling's cause is checked in the log alone.
  const Case cases[] = {
      {"launch reply",
       {"-action", "launch", "-profileid", "P", "-keyauth", key_},
       std::string("\"") + kLaunchPath + "\": " + endless,
       87,
       std::string("\n") + kCause + "\n",
       kCause},
      {"session list",
       {"-action", "resume", "-keyauth", key_},
       "\"/qor/api/v2/sessions\": " + endless,
       87,
       std::string("get SelectShare chooser list failed. ") + kCause + "\n",
       kCause},
      {"registration",
       {"-action", "launch", "-profileid", "P", "-keyauth", key_, "-autoregister", "-fullname",
        "F N", "-email", "f@n"},
       std::string("\"") + kLaunchPath + R"(": {"default": {"status": 403, "body": ""}}, )" +
           "\"/qor/api/v2/users/login\": " + endless,
       87,
       std::string("\n") + kCause + "\n",
       kCause},
      {"node chooser",
       {"-action", "launch", "-profileid", "P", "-keyauth", key_},
       std::string("\"") + kLaunchPath + R"(": {"default": {"body": "{\"launchType\": 3, )" +
           R"(\"profileId\": \"P\", \"uriQorLauncher\": \")" + chooserLink + R"(\"}"}}, )" +
           "\"/qor/api/v2/site/util/chooser/P\": " + endless,
       87,
       "Failed to launch. No -selectednodeid argument provided and unable to generate Available "
       "Node list.\n",
       kCause},
      {"server launcher version",
       {"-action", "serverlauncherversion"},
       "\"/qor/api/v2/site/compatibility/launcherversion/\": " + endless,
       2,
       "",
       "The server's reply is larger than 65536 bytes; not read."},
  };
  // Each case resets the server and loads only its own routes, so an endless route of one case is
  // not left to serve the next.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(server_.Reset());
    ASSERT_TRUE(server_.Load("{" + c.routes + "}"));
    // The case's arguments are appended after "-url URL", which every case shares.
    std::vector<std::string> args = {"-url", Url()};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const RunResult result = RunLauncher(sandbox_, Edition::Main64, args, {});
    EXPECT_EQ(result.exitCode, c.exitCode) << result.out << result.err;
    // The run must end on its own once the ceiling is reached, not be cut off by the harness
    // timing it out.
    EXPECT_FALSE(result.timedOut);
    EXPECT_TRUE(Contains(result.out + result.err, c.shown)) << result.out << result.err;
    // The cause is checked in the log even where the shown text omits it, as in node chooser and
    // server launcher version.
    EXPECT_TRUE(Contains(LogText(), c.logged));
  }
}

TEST_F(HostileServerE2E, DrippingRepliesEndWithinTheirBounds) {
  ScopedEnv hooks;
  hooks.Set("QOR_TEST_REPLY_DEADLINE_S", "3");
  // The hook variable is set in this process first so TestHook can report whether the hooks are
  // built in; without them the times stay long and the test is skipped.
  if (!platform::TestHook(L"REPLY_DEADLINE_S")) GTEST_SKIP() << "needs QOR_TEST_HOOKS";
  // Two bytes a second stay below the speed floor; two KiB a second pass it but never end
  // before the deadline (nor reach the server launcher version's 64 KiB within the run's 30 s).
  // Both hooks shorten their times to seconds.
  const std::string slow = R"({"default": {"body": "xx", "drip": 1}})";
  // 512 bytes every 0.25 s is 2048 bytes a second, above the 1024-byte floor; slow sends "xx" each
  // second, 2 bytes a second, below it.
  const std::string fast =
      R"({"default": {"body": ")" + std::string(512, 'y') + R"(", "drip": 0.25}})";
  // The 2 s and 3 s here are the same figures that belowFloor and pastDeadline name, so the
  // message can be checked against the bound that was set.
  const EnvList floor = {{"QOR_TEST_TRANSFER_TIMEOUTS_S", "2"}};
  const EnvList deadline = {{"QOR_TEST_REPLY_DEADLINE_S", "3"}};
  // Each names the bound that ended it, then the library's detail.
  const std::string belowFloor =
      "The transfer stayed below 1024 bytes a second for 2 seconds: Operation too slow. ";
  // The text ends at "after " because the library's elapsed time follows, so only this prefix is
  // matched.
  const std::string pastDeadline =
      "The transfer passed its deadline of 3 seconds: Operation timed out after ";
  struct Case {
    const char* name;
    std::vector<std::string> args;  // after -url URL
    std::string routes;
    EnvList env;
    int exitCode;
    std::string shown;  // a part of standard output and standard error together
  };
  const Case cases[] = {
      {"launch reply below the floor",
       {"-action", "launch", "-profileid", "P", "-keyauth", key_},
       std::string("\"") + kLaunchPath + "\": " + slow,
       floor,
       87,
       "\n" + belowFloor},
      {"launch reply past the deadline",
       {"-action", "launch", "-profileid", "P", "-keyauth", key_},
       std::string("\"") + kLaunchPath + "\": " + fast,
       deadline,
       87,
       "\n" + pastDeadline},
      {"session list past the deadline",
       {"-action", "resume", "-keyauth", key_},
       "\"/qor/api/v2/sessions\": " + fast,
       deadline,
       87,
       "get SelectShare chooser list failed. " + pastDeadline},
      {"server launcher version below the floor",
       {"-action", "serverlauncherversion"},
       "\"/qor/api/v2/site/compatibility/launcherversion/\": " + slow,
       floor,
       2,
       "get launcher version failed. " + belowFloor},
      {"server launcher version past the deadline",
       {"-action", "serverlauncherversion"},
       "\"/qor/api/v2/site/compatibility/launcherversion/\": " + fast,
       deadline,
       2,
       "get launcher version failed. " + pastDeadline},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(server_.Reset());
    ASSERT_TRUE(server_.Load("{" + c.routes + "}"));
    std::vector<std::string> args = {"-url", Url()};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const RunResult result = RunLauncher(sandbox_, Edition::Main64, args, c.env);
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.exitCode, c.exitCode) << result.out << result.err;
    EXPECT_TRUE(Contains(result.out + result.err, c.shown)) << result.out << result.err;
  }
}

TEST_F(HostileServerE2E, RedirectsElsewhereEndTheRequestAndReachNothing) {
  // A second server on its own port serves as the redirect target; it must record no request at
  // all.
  FixtureServer other("");
  ASSERT_TRUE(other.Ready());
  ASSERT_TRUE(other.Load(R"({"/steal": {"default": {"body": "{}"}}})"));
  const std::string steal = other.HttpUrl("/steal");
  // Builds one route that answers 307 with a Location header pointing at target.
  const auto redirect = [](const std::string& path, const std::string& target) {
    return "\"" + path + R"(": {"default": {"status": 307, "headers": [["Location", ")" + target +
           R"("]]}})";
  };
  // The header and the cookie ride on the first request only; because no redirect is followed,
  // neither should reach the other server.
  const std::string header = sandbox_.Secret("X-Secret-header-value-1");
  const std::string cookie = sandbox_.Secret("LOGIN-cookie-77");
  const std::string chooser = "/qor/api/v2/site/util/chooser/dashboard/P/user/TOKEN1";
  const std::string origin = "http://127.0.0.1:" + std::to_string(server_.HttpPort());
  // In the https to http case, the server's https origin redirects to its own plain http address
  // on the same host. That still counts as leaving the origin, so the scheme is part of the
  // origin.
  const std::string secureOrigin = "https://127.0.0.1:" + std::to_string(server_.HttpsPort());
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string routes;
    int exitCode;
    std::string shown;  // a part of standard output and standard error together
    std::string logged;
  };
  const Case cases[] = {
      {"launch to another port",
       {"-action", "launch", "-url", Url(), "-profileid", "P", "-headerauth",
        "[X-Secret: " + header + "]"},
       redirect(kLaunchPath, steal),
       87,
       "\nRedirect to " + steal + " refused: it leaves " + origin + ".\n",
       "Redirect to " + steal + " refused"},
      {"https to http",
       {"-action", "launch", "-url", secureOrigin, "-profileid", "P", "-keyauth", key_},
       redirect(kLaunchPath, server_.HttpUrl(kLaunchPath)),
       87,
       "Redirect to " + server_.HttpUrl(kLaunchPath) + " refused: it leaves " + secureOrigin +
           ".\n",
       "refused: it leaves " + secureOrigin},
      // The chooser's request carries the link's login cookie.
      {"chooser of a dashboard link",
       {"qor12://127.0.0.1:" + std::to_string(server_.HttpPort()) +
        "/selectnode?profileid=P&sessionid=S&protocol=h/user/TOKEN1/" + cookie + "/x"},
       redirect(chooser, steal),
       87,
       "Redirect to " + steal + " refused: it leaves " + origin + ".\n",
       "Redirect to " + steal + " refused"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(server_.Reset());
    ASSERT_TRUE(server_.Load("{" + c.routes + "}"));
    // The fixture CA file lets the launcher accept the server's certificate for the https cases.
    const RunResult result = RunLauncher(sandbox_, Edition::Main64, c.args,
                                         {{"QOR_TEST_CA_FILE", FixtureCertDir() + "/ca.pem"}});
    EXPECT_EQ(result.exitCode, c.exitCode) << result.out << result.err;
    EXPECT_TRUE(Contains(result.out + result.err, c.shown)) << result.out << result.err;
    // The refusal is the whole reason given: the library's words would name another.
    EXPECT_FALSE(Contains(result.out + result.err, "redirects hit maximum")) << result.err;
    EXPECT_TRUE(Contains(LogText(), c.logged));
    // The first request reached the named server, in the scheme it was named with; nothing
    // followed it anywhere.
    const std::vector<RecordedRequest> requests = server_.Requests();
    ASSERT_FALSE(requests.empty());
    // The first request's path occurs exactly once, so the launcher sent nothing further to this
    // server, not even a repeat of the same path.
    EXPECT_EQ(std::count_if(requests.begin(), requests.end(),
                            [&](const RecordedRequest& r) { return r.path == requests[0].path; }),
              1);
    EXPECT_EQ(other.Requests().size(), 0u);
  }
}

TEST_F(HostileServerE2E, RedirectRefusalsNameTheirOwnCause) {
  const std::string origin = "http://127.0.0.1:" + std::to_string(server_.HttpPort());
  struct Case {
    const char* name;
    std::string location;  // as written in the script's JSON
    std::string cause;     // a part of standard error and of the log
    std::string wrong;     // what the cause once read
  };
  const Case cases[] = {
      {"relative address holding a control byte", "/next\\u0001page",
       "Redirect to /next\\x01page refused: its address holds control characters.",
       "refused: it leaves " + origin},
      {"relative address holding a tab", "/next\\tpage",
       "Redirect to /next\\x09page refused: its address holds control characters.",
       "refused: it leaves " + origin},
      {"address of a megabyte", "/" + std::string(1024 * 1024, 'x'),
       "A header line of the server's reply is longer than 102400 bytes; not read.",
       "Out of memory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(server_.Reset());
    ASSERT_TRUE(server_.Load(std::string("{\"") + kLaunchPath +
                             R"(": {"default": {"status": 302, "headers": [["Location", ")" +
                             c.location + R"("]]}}})"));
    const RunResult result =
        RunLauncher(sandbox_, Edition::Main64,
                    {"-action", "launch", "-url", Url(), "-profileid", "P", "-keyauth", key_}, {});
    EXPECT_EQ(result.exitCode, 87) << result.out << result.err;
    EXPECT_TRUE(Contains(result.err, "\n" + c.cause + "\n")) << result.err;
    // The cause must be the specific one above, not the generic leaving-origin or memory wording.
    EXPECT_FALSE(Contains(result.err, c.wrong)) << result.err;
    EXPECT_TRUE(Contains(LogText(), c.cause));
    // Exactly one request: the refused redirect was never sent anywhere.
    EXPECT_EQ(server_.Requests().size(), 1u);
  }
}

TEST_F(HostileServerE2E, HostsOwnUpgradeToHttpsIsFollowedWithTheCredentials) {
  FixtureServer upgrading("good", FixturePorts::Default);
  if (!upgrading.Ready()) GTEST_SKIP() << "needs ports 80 and 443 of 127.0.0.1";
  const std::string secure = std::string("https://127.0.0.1") + kLaunchPath;
  // The upgrade is the same request sent again more safely: whatever the code, the launch
  // stays a POST.
  for (const char* code : {"301", "302", "303", "307", "308"}) {
    SCOPED_TRACE(code);
    ASSERT_TRUE(upgrading.Reset());
    // Only the first request gets the redirect; every later one falls to the default 500. "500" in
    // the error therefore shows the second request was made.
    ASSERT_TRUE(upgrading.Load(std::string("{\"") + kLaunchPath + R"(": {"replies": [{"status": )" +
                               code + R"(, "headers": [["Location", ")" + secure +
                               R"("]]}], "default": {"status": 500, "body": "down"}}})"));
    const RunResult result = RunLauncher(
        sandbox_, Edition::Main64,
        {"-action", "launch", "-url", "http://127.0.0.1", "-profileid", "P", "-keyauth", key_},
        {{"QOR_TEST_CA_FILE", FixtureCertDir() + "/ca.pem"}});
    EXPECT_EQ(result.exitCode, 87) << result.out << result.err;
    EXPECT_FALSE(Contains(result.out + result.err, "refused")) << result.err;
    EXPECT_TRUE(Contains(result.err, "500")) << result.err;
    EXPECT_TRUE(Contains(LogText(), "Redirect to " + secure + " followed"));
    const std::vector<RecordedRequest> requests = upgrading.Requests();
    // Exactly two requests: the plain one, then the TLS one. Each keeps POST, the launch path and
    // the same QOR authorization key.
    ASSERT_EQ(requests.size(), 2u);
    for (size_t i = 0; i < requests.size(); ++i) {
      EXPECT_EQ(requests[i].tls, i == 1);
      EXPECT_EQ(requests[i].method, "POST");
      EXPECT_EQ(requests[i].path, kLaunchPath);
      EXPECT_EQ(requests[i].Header("Authorization"), std::vector<std::string>{"QOR " + key_});
    }
  }
}

}  // namespace
}  // namespace qortest
