// The server's launcher version end to end: only a reply that is a version as a whole, blanks
// and one line end aside, is one; what is printed, and what names the launcher package, is the
// version as parsed. Anything else ends the run with 2 and says so.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/fixture_server.h"
#include "tests/support/sandbox.h"
#include "tests/support/sandbox_files.h"
#include "tests/support/test_signing.h"

namespace qortest {
namespace {

// The endpoint the fixture server answers with each reply body.
constexpr char kServerVersion[] = "/qor/api/v2/site/compatibility/launcherversion/";
// Expected on standard error and in the log for every refused reply.
constexpr char kNotAVersion[] = "Server launcher version answer is not a version.";

// `text` as a JSON string.
std::string JsonString(const std::string& text) {
  // Escapes only quotes, backslashes and CR/LF, which covers the Base64 and plain bodies used
  // here.
  std::string quoted = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') {
      quoted += {'\\', c};
    } else if (c == '\n') {
      quoted += "\\n";
    } else if (c == '\r') {
      quoted += "\\r";
    } else {
      quoted += c;
    }
  }
  return quoted + "\"";
}

struct Reply {
  const char* name;
  std::string body;
  std::string printed;  // standard output of serverlauncherversion; "" for a refused reply
};

// "12.5.4.9877" plus 65525 blanks is 65536 bytes, and trailing blanks still count as a whole
// version. Leading zeros are dropped ("0045" prints as 45). 2147483647 is accepted, while a
// 20-digit part is refused.
std::vector<Reply> Replies() {
  return {
      {"markup after the version", "12.0.10.5<script>x</script>", ""},
      {"a word after a blank", "12.0.10.5 beta", ""},
      {"an error page", "404 page not found\n<html><body>Not here</body></html>\n", ""},
      {"a second line", "12.0.10.5\r\nX: y", ""},
      {"a part past the int range", "99999999999999999999.1.1.1", ""},
      {"five parts", "1.2.3.4.5", ""},
      {"an empty part", "12..1", ""},
      {"a NUL byte inside", std::string("12.0.1.1\0x", 10), ""},
      {"blanks filling the reply", "12.5.4.9877" + std::string(65525, ' '), "12.5.4.9877\n"},
      {"one line end", "12.0.10.5\r\n", "12.0.10.5\n"},
      {"leading zeros and blanks", " 12.3.0045\t\n", "12.3.45\n"},
      {"the largest part", "2147483647.0", "2147483647.0\n"},
  };
}

TEST(VersionReplyE2E, OnlyAWholeVersionIsTakenAndItIsPrintedAsParsed) {
  FixtureServer server("");
  ASSERT_TRUE(server.Ready());
  const std::string url = "http://127.0.0.1:" + std::to_string(server.HttpPort());
  for (const Reply& reply : Replies()) {
    SCOPED_TRACE(reply.name);
    // The body goes over Base64 so that NUL bytes and long padding pass through JSON unchanged.
    ASSERT_TRUE(server.Load(std::string("{\"") + kServerVersion +
                            "\": {\"default\": {\"body_b64\": " + JsonString(Base64(reply.body)) +
                            "}}}"));
    // Both actions must accept and refuse the same replies and print the same output.
    for (const char* action : {"serverlauncherversion", "launcherversion"}) {
      SCOPED_TRACE(action);
      Sandbox sandbox;
      const RunResult result =
          RunLauncher(sandbox, Edition::Main64, {"-action", action, "-url", url});
      EXPECT_EQ(result.out, reply.printed);
      // A refused reply exits with 2 and is reported on standard error and in the log; an accepted
      // one exits with 0 and writes nothing to standard error.
      if (reply.printed.empty()) {
        EXPECT_EQ(result.exitCode, 2);
        EXPECT_NE(result.err.find(kNotAVersion), std::string::npos) << result.err;
        EXPECT_TRUE(LogHolds(sandbox, kNotAVersion));
      } else {
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(result.err, "");
      }
    }
  }
}

TEST(VersionReplyE2E, PackageIsNamedByTheParsedVersionOrNotAtAll) {
  FixtureServer server("");
  ASSERT_TRUE(server.Ready());
  const std::string url = "http://127.0.0.1:" + std::to_string(server.HttpPort());
  struct Case {
    std::string body;
    int exitCode;
    std::string shown;  // a part of standard output, or of standard error when refused
  };
  const Case cases[] = {
      {"99999999999999999999.1.1.1", 2, kNotAVersion},
      {"12.0.10.5 beta", 2, kNotAVersion},
      {"012.00.10.5\n", 0, "/qorlauncher-12.0.10.5-linux-"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    ASSERT_TRUE(server.Load(std::string("{\"") + kServerVersion +
                            "\": {\"default\": {\"body\": " + JsonString(c.body) + "}}}"));
    Sandbox sandbox;
    const RunResult result = RunLauncher(sandbox, Edition::Main64,
                                         {"-action", "serverlauncherdownloadurl", "-url", url});
    EXPECT_EQ(result.exitCode, c.exitCode) << result.out << result.err;
    EXPECT_NE((c.exitCode == 0 ? result.out : result.err).find(c.shown), std::string::npos)
        << result.out << result.err;
    // The overflowing part is never clamped to the int maximum and shown that way.
    EXPECT_EQ(result.out.find("2147483647"), std::string::npos) << result.out;
  }
}

}  // namespace
}  // namespace qortest
