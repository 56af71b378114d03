// Command-line launches end to end: the built launcher against the fixture server, each
// authentication on the wire, the reply's roads with their texts and exit codes, the client
// started from the reply's link and the web client handed to a stand-in xdg-open.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/fixture_server.h"
#include "tests/support/probe_record.h"
#include "tests/support/runtime_fixture.h"
#include "tests/support/sandbox.h"
#include "tests/support/served_runtime.h"
#include "tests/support/utf16_text.h"

namespace qortest {
namespace {

namespace fs = std::filesystem;

constexpr char kPrefix[] = "dummy-prefx1";  // 12 characters, as the server's
constexpr char kLaunchPath[] = "/qor/api/v2/sessions/launch/P";

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

std::string Sha1Hex(const std::string& bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &size, EVP_sha1(), nullptr);
  static const char kHex[] = "0123456789abcdef";
  std::string hex;
  for (unsigned int i = 0; i < size; ++i) {
    hex += kHex[digest[i] >> 4];
    hex += kHex[digest[i] & 15];
  }
  return hex;
}

std::string Quoted(const std::string& text) {
  std::string quoted = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') quoted += '\\';
    quoted += c;
  }
  return quoted + "\"";
}

class LaunchRequestE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server_.Ready());
    std::ofstream(sandbox_.registry + "/machine.reg")
        << "Windows Registry Editor Version 5.00\n"
           "[HKEY_LOCAL_MACHINE\\Software\\Halcyra\\QOR\\QOR Launcher]\n"
           "\"QORTokenPrefix\"=\""
        << kPrefix << "\"\n";
  }

  std::string Url() const { return "http://127.0.0.1:" + std::to_string(server_.HttpPort()); }
  std::string Record() const { return sandbox_.tmp + "/record"; }
  std::string LogText() const {
    return AsciiOfUtf16Le(ReadFileBytes(sandbox_.home + "/.qorc-webcache/qorlauncher.log"));
  }

  // Serves `reply` (a fixture reply object) at `path` beside any `routes`.
  void Reply(const std::string& reply, const std::string& path = kLaunchPath,
             const std::string& routes = "") {
    ASSERT_TRUE(server_.Reset());
    ASSERT_TRUE(server_.Load("{\"" + path + "\": {\"default\": " + reply + "}" +
                             (routes.empty() ? "" : ", " + routes) + "}"));
  }

  // A 200 reply whose body is `json`.
  static std::string Json(const std::string& json) { return "{\"body\": " + Quoted(json) + "}"; }

  RunResult Run(std::vector<std::string> args, EnvList env = {}) {
    env.emplace_back("QORC_FAKE_RECORD", Record());
    fs::remove(Record());
    return RunLauncher(sandbox_, Edition::Main64, args, env);
  }

  std::vector<std::string> Launch(std::vector<std::string> more) const {
    std::vector<std::string> args = {"-action", "launch", "-url", Url(), "-profileid", "P"};
    args.insert(args.end(), more.begin(), more.end());
    return args;
  }

  Sandbox sandbox_;
  FixtureServer server_;
};

TEST_F(LaunchRequestE2E, BasicLaunchStartsTheClientFromTheReplysLink) {
  const BuiltRuntime built = BuildRuntime({});
  const std::string link = RuntimeLink(server_.HttpPort(), built.manifestMd5);
  Reply(Json("{\"uriQorLauncher\": " + Quoted(link) + "}"), kLaunchPath,
        RuntimeRoutes(sandbox_, built));
  const RunResult result = Run(Launch({"-username", "u", "-password", "pw-Secret-42"}));
  EXPECT_EQ(result.exitCode, 0) << result.out << result.err;

  const std::vector<RecordedRequest> requests = server_.Requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].target, kLaunchPath);
  EXPECT_EQ(requests[0].body, "");
  EXPECT_EQ(requests[0].Header("Authorization"),
            std::vector<std::string>{"Basic dTpwdy1TZWNyZXQtNDI="});
  EXPECT_EQ(requests[0].Header("X-Requested-By"), std::vector<std::string>{"QORLauncher"});
  for (size_t i = 1; i < 3; ++i) {
    EXPECT_EQ(requests[i].method, "GET");
    ASSERT_EQ(requests[i].Header("Authorization").size(), 1u) << requests[i].path;
    EXPECT_TRUE(requests[i].Header("Authorization")[0].starts_with("Basic "));
  }
  const QorcRecord client = ParseQorcRecord(AwaitFile(Record()));
  EXPECT_EQ(client.args, kClientArgs);

  // The password is nowhere: output, log, any file of the sandbox.
  EXPECT_FALSE(Contains(result.out + result.err + LogText(), "pw-Secret-42"));
  for (const std::string& file : sandbox_.ListAll()) {
    const fs::path path = sandbox_.root + "/" + file;
    if (!fs::is_regular_file(path)) continue;
    const std::string bytes = ReadFileBytes(path);
    EXPECT_FALSE(Contains(bytes, "pw-Secret-42") || Contains(AsciiOfUtf16Le(bytes), "pw-Secret-42"))
        << file;
  }
}

TEST_F(LaunchRequestE2E, KeyHeaderListAndTokenOnTheWire) {
  Reply(Json(R"({"launchType":1,"Id":"S1"})"));
  const std::string token = "QOR " + Sha1Hex(kPrefix) + "/";
  const struct {
    std::vector<std::string> args;
    std::vector<std::pair<std::string, std::string>> headers;  // expected, in order
    std::string secret;                                        // never in the log
  } cases[] = {
      {{"-keyauth", "KEY-A"},
       {{"Content-Type", "application/x-www-form-urlencoded"}, {"Authorization", "QOR KEY-A"}},
       "KEY-A"},
      {{"-headerauth", "[X-One: A1][X-Two: B2]"}, {{"X-One", "A1"}, {"X-Two", "B2"}}, ""},
      {{"-keyauth"}, {{"Authorization", token}}, ""},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(server_.Reset());
    Reply(Json(R"({"launchType":1,"Id":"S1"})"));
    const RunResult result = Run(Launch(c.args));
    EXPECT_EQ(result.exitCode, 87) << result.err;
    EXPECT_TRUE(result.out.ends_with(
        "\nReusing compatible session S1.  No new session will be launched.\n\n"))
        << result.out;
    const std::vector<RecordedRequest> requests = server_.Requests();
    ASSERT_EQ(requests.size(), 1u);
    std::vector<std::pair<std::string, std::string>> seen;
    for (const auto& [name, value] : requests[0].headers) {
      for (const auto& [wanted, unused] : c.headers) {
        if (name == wanted) seen.emplace_back(name, value);
      }
    }
    EXPECT_EQ(seen, c.headers) << c.args[0];
    EXPECT_TRUE(requests[0].Header("Cookie").empty());
    if (!c.secret.empty()) {
      EXPECT_FALSE(Contains(LogText(), c.secret));
    }
  }
}

}  // namespace
}  // namespace qortest
