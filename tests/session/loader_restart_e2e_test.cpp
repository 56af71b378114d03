// The start-up restart's bookkeeping end to end: only what the launcher's own restart handed
// over counts; a marker or saved values set in the environment are never taken for it, and the
// restart works for as many entries as the system accepts.
#include <gtest/gtest.h>

#include <filesystem>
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

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// The fake client's recorded variables, by place.
constexpr size_t kLibraryPath = 6;
constexpr size_t kPreload = 8;

class LoaderRestartE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server_.Ready());
    ASSERT_TRUE(server_.Load("{" + RuntimeRoutes(sandbox_, built_) + "}"));
    planted_ = fs::canonical(sandbox_.root).string() + "/planted";
    for (const char* trusted : {"/usr/", "/opt/"}) {
      if (planted_.rfind(trusted, 0) == 0) GTEST_SKIP() << "the sandbox lies under " << trusted;
    }
    fs::create_directory(planted_);
  }

  std::string Record() const { return sandbox_.tmp + "/qorc-record"; }
  std::string LogFile() const { return sandbox_.home + "/.qorc-webcache/qorlauncher.log"; }
  std::string LogText() const { return AsciiOfUtf16Le(ReadFileBytes(LogFile())); }

  // A launch that starts the fake client; its record.
  QorcRecord Launch(EnvList env) {
    fs::remove(Record());
    fs::remove(LogFile());
    env.emplace_back("QORC_FAKE_RECORD", Record());
    const RunResult result = RunLauncher(
        sandbox_, Edition::Main64, {RuntimeLink(server_.HttpPort(), built_.manifestMd5)}, env);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    const QorcRecord client = ParseQorcRecord(AwaitFile(Record()));
    EXPECT_TRUE(client.present);
    return client;
  }

  // The log line of a restart without `entry` of LD_LIBRARY_PATH.
  static std::string RestartLine(const std::string& entry) {
    return "Started again without the entry \"" + entry +
           "\" of LD_LIBRARY_PATH: LD_LIBRARY_PATH names " + entry +
           "/, outside the folders trusted for libraries.\r\n";
  }

  Sandbox sandbox_;
  FixtureServer server_;
  BuiltRuntime built_ = BuildRuntime({});
  std::string planted_;
};

// Saved values and a marker from the environment are never the restart's own: the client gets no
// variable from a saved value the restart did not make, and a preset marker, whatever it holds,
// neither switches the restart off nor reaches the log.
TEST_F(LoaderRestartE2E, BookkeepingFromTheEnvironmentCountsForNothing) {
  const std::string untrusted = "/usr/lib:" + planted_;
  const struct {
    std::string name;
    EnvList env;
    std::string preload;      // what the client gets
    std::string libraryPath;  // what the client gets
    bool restarted;
  } cases[] = {
      {"a saved preload", {{"LD_PRELOAD_QORORIGINAL", "x.so"}}, "", "", false},
      {"a saved search path", {{"LD_LIBRARY_PATH_QORORIGINAL", planted_}}, "", "", false},
      {"an empty marker",
       {{"LD_LIBRARY_PATH", untrusted}, {"QORLAUNCHER_LOADER_RESTART", ""}},
       "",
       untrusted,
       true},
      {"a marker forging a log line",
       {{"LD_LIBRARY_PATH", untrusted},
        {"QORLAUNCHER_LOADER_RESTART", "x\n[00000001::forged] Forged line\n"}},
       "",
       untrusted,
       true},
      {"a marker naming an open descriptor",
       {{"LD_LIBRARY_PATH", untrusted}, {"QORLAUNCHER_LOADER_RESTART", "0:0"}},
       "",
       untrusted,
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QorcRecord client = Launch(c.env);
    ASSERT_EQ(client.variables.size(), 9u);
    EXPECT_EQ(client.variables[kPreload], c.preload);
    EXPECT_EQ(client.variables[kLibraryPath], c.libraryPath);
    const std::string log = LogText();
    EXPECT_EQ(Contains(log, RestartLine(planted_)), c.restarted) << log;
    EXPECT_FALSE(Contains(log, "orged")) << log;
    EXPECT_FALSE(Contains(log, "Could not start again")) << log;
  }
}

// Far more entries than one variable's copy may hold: the restart still happens, names each
// entry it left out, and the client gets the variable back as it was.
TEST_F(LoaderRestartE2E, AThousandUntrustedEntriesAreEachLeftOutAndNamed) {
  std::vector<std::string> entries;
  std::string value;
  for (int i = 0; i < 1000; ++i) {
    entries.push_back(planted_ + "/library-folder-number-" + std::to_string(i));
    fs::create_directory(entries.back());
    value += (i == 0 ? "" : ":") + entries.back();
  }
  const QorcRecord client = Launch({{"LD_LIBRARY_PATH", value}});
  EXPECT_EQ(client.variables[kLibraryPath], value);
  const std::string log = LogText();
  EXPECT_FALSE(Contains(log, "Could not start again")) << log.substr(0, 2000);
  for (const std::string& entry : entries) {
    ASSERT_TRUE(Contains(log, RestartLine(entry))) << entry;
  }
}

}  // namespace
}  // namespace qortest
