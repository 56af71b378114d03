// Servers that try to keep the launcher busy, end to end: a reply read into memory that never
// ends stops at its ceiling, and each request that meets one ends with its failure and the cause.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/fixture_server.h"
#include "tests/support/sandbox.h"
#include "tests/support/utf16_text.h"

namespace qortest {
namespace {

constexpr char kLaunchPath[] = "/qor/api/v2/sessions/launch/P";
constexpr char kCause[] = "The server's reply is larger than 16777216 bytes; not read.";

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

class HostileServerE2E : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(server_.Ready()); }

  std::string Url() const { return "http://127.0.0.1:" + std::to_string(server_.HttpPort()); }
  std::string LogText() const {
    return AsciiOfUtf16Le(ReadFileBytes(sandbox_.home + "/.qorc-webcache/qorlauncher.log"));
  }

  Sandbox sandbox_;
  FixtureServer server_;
  const std::string key_ = sandbox_.Secret("K-endless-key-7");
};

TEST_F(HostileServerE2E, EndlessRepliesStopAtTheCeiling) {
  const std::string endless = R"({"default": {"endless": true}})";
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
  const Case cases[] = {
      {"launch reply",
       {"-action", "launch", "-profileid", "P", "-keyauth", key_},
       std::string("\"") + kLaunchPath + "\": " + endless,
       87,
       std::string("\nMaximum file size exceeded. (63).\n") + kCause + "\n",
       kCause},
      {"session list",
       {"-action", "resume", "-keyauth", key_},
       "\"/qor/api/v2/sessions\": " + endless,
       87,
       std::string("get SelectShare chooser list failed. Maximum file size exceeded. (63).\n") +
           kCause + "\n",
       kCause},
      {"registration",
       {"-action", "launch", "-profileid", "P", "-keyauth", key_, "-autoregister", "-fullname",
        "F N", "-email", "f@n"},
       std::string("\"") + kLaunchPath + R"(": {"default": {"status": 403, "body": ""}}, )" +
           "\"/qor/api/v2/users/login\": " + endless,
       87,
       std::string("\nMaximum file size exceeded. (63).\n") + kCause + "\n",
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
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(server_.Reset());
    ASSERT_TRUE(server_.Load("{" + c.routes + "}"));
    std::vector<std::string> args = {"-url", Url()};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const RunResult result = RunLauncher(sandbox_, Edition::Main64, args, {});
    EXPECT_EQ(result.exitCode, c.exitCode) << result.out << result.err;
    EXPECT_FALSE(result.timedOut);
    EXPECT_TRUE(Contains(result.out + result.err, c.shown)) << result.out << result.err;
    EXPECT_TRUE(Contains(LogText(), c.logged));
  }
}

}  // namespace
}  // namespace qortest
