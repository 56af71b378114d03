// The main launch roads under a memory checker: a cold and a warm dashboard launch, a signed
// cold launch and a cold command-line launch, each free of invalid accesses, uses of
// uninitialised values and definite leaks. Labelled apart (slow); run once by CI.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/fixture_server.h"
#include "tests/support/probe_record.h"
#include "tests/support/runtime_fixture.h"
#include "tests/support/sandbox.h"
#include "tests/support/served_runtime.h"
#include "tests/support/test_signing.h"

namespace qortest {
namespace {

namespace fs = std::filesystem;

constexpr char kValgrind[] = "/usr/bin/valgrind";
// The usual 30 s run limit, twenty times over: the checker slows the launcher down.
constexpr int kLimitSeconds = 600;

class MemcheckE2E : public ::testing::Test {
 protected:
  void SetUp() override {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "a sanitizer build cannot run under the memory checker";
#endif
    if (access(kValgrind, X_OK) != 0) {
      const char* ci = std::getenv("CI");
      if (ci != nullptr && std::string(ci) == "true") FAIL() << "valgrind is not installed";
      GTEST_SKIP() << "valgrind is not installed (scripts/setup-deps installs it)";
    }
    ASSERT_TRUE(server_.Ready());
    fs::create_directories(Logs());
  }

  std::string Logs() const { return sandbox_.root + "/memcheck/"; }
  std::string Record() const { return sandbox_.tmp + "/qorc-record"; }

  // Runs `program` with `args` under memcheck and expects a clean report and a started client.
  void ExpectClean(const std::string& name, const std::string& program,
                   const std::vector<std::string>& args) {
    SCOPED_TRACE(name);
    fs::remove(Record());
    const std::string report = Logs() + name + ".log";
    const std::vector<std::string> tool = {
        kValgrind,
        "--tool=memcheck",
        "--leak-check=full",
        "--show-leak-kinds=definite",
        "--errors-for-leak-kinds=definite",
        "--num-callers=30",
        "--suppressions=" + std::string(QOR_SOURCE_DIR) + "/tests/support/valgrind.supp",
        "--log-file=" + report};
    const RunResult result = RunProgramUnder(sandbox_, tool, program, args,
                                             {{"QORC_FAKE_RECORD", Record()}}, kLimitSeconds);
    EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
    EXPECT_TRUE(ParseQorcRecord(AwaitFile(Record())).present);
    const std::string text = ReadFileBytes(report);
    EXPECT_NE(text.find("ERROR SUMMARY: 0 errors"), std::string::npos) << text;
  }

  Sandbox sandbox_;
  FixtureServer server_;
};

TEST_F(MemcheckE2E, DashboardLaunchesColdWarmAndSigned) {
  const BuiltRuntime plain = BuildRuntime({});
  ASSERT_TRUE(server_.Load("{" + RuntimeRoutes(sandbox_, plain) + "}"));
  const std::string link = RuntimeLink(server_.HttpPort(), plain.manifestMd5);
  ExpectClean("cold", LauncherPath(Edition::Main64), {link});
  ExpectClean("warm", LauncherPath(Edition::Main64), {link});

  fs::remove_all(sandbox_.home + "/.qorc-webcache");
  RuntimeSpec spec;
  spec.format = ManifestFormat::SignedVersioned;
  const BuiltRuntime signedRuntime = BuildRuntime(spec);
  ASSERT_TRUE(server_.Reset());
  ASSERT_TRUE(server_.Load("{" + RuntimeRoutes(sandbox_, signedRuntime) + "}"));
  ExpectClean("signed-cold", QOR_TESTKEY_LAUNCHER,
              {RuntimeLink(server_.HttpPort(), signedRuntime.manifestMd5)});
}

TEST_F(MemcheckE2E, CommandLineLaunchCold) {
  const BuiltRuntime built = BuildRuntime({});
  const std::string link = RuntimeLink(server_.HttpPort(), built.manifestMd5);
  std::string quoted;
  for (const char c : link) {
    if (c == '"' || c == '\\') quoted += '\\';
    quoted += c;
  }
  const std::string body = "{\\\"uriQorLauncher\\\": \\\"" + quoted + "\\\"}";
  ASSERT_TRUE(server_.Load("{\"/qor/api/v2/sessions/launch/P\": {\"default\": {\"body\": \"" +
                           body + "\"}}, " + RuntimeRoutes(sandbox_, built) + "}"));
  const std::string url = "http://127.0.0.1:" + std::to_string(server_.HttpPort());
  // The checker's report repeats the command line.
  sandbox_.AllowSecretsIn(Logs());
  const std::string password = sandbox_.Secret("pw-memcheck-1");
  ExpectClean("action-launch", LauncherPath(Edition::Main64),
              {"-action", "launch", "-url", url, "-profileid", "P", "-username", "u", "-password",
               password});
}

}  // namespace
}  // namespace qortest
