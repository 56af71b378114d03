// Both built editions started in a sandbox: usage, version and the runs that end at once.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/sandbox.h"
#include "tests/support/utf16_text.h"

namespace {

using qortest::Edition;

std::string Golden(const char* name) {
  return qortest::ReadFileBytes(std::string(QOR_SOURCE_DIR) + "/tests/fixtures/usage/" + name);
}

// Asked for (no arguments, or a help switch first), the usage is the result: standard output,
// exit 1, and no folder or log made for it.
TEST(StartupEndToEnd, UsageAskedForIsPrintedAndNothingIsCreated) {
  const struct {
    Edition edition;
    const char* golden;
  } editions[] = {{Edition::Main64, "qorlauncher.txt"}, {Edition::Compat32, "qorlauncherl.txt"}};
  const std::vector<std::vector<std::string>> runs = {
      {}, {"-help"}, {"--help"}, {"-h"}, {"-h", "-action", "launch"}};
  for (const auto& e : editions) {
    for (const auto& args : runs) {
      const std::string shown = args.empty() ? "(none)" : args[0];
      qortest::Sandbox sandbox;
      const auto before = sandbox.ListAll();
      const qortest::RunResult result = qortest::RunLauncher(sandbox, e.edition, args);
      EXPECT_EQ(result.exitCode, 1) << shown;
      EXPECT_EQ(result.out, Golden(e.golden)) << shown;
      EXPECT_EQ(result.err, "") << shown;
      EXPECT_EQ(sandbox.ListAll(), before) << shown << ": nothing is created";
    }
  }
}

// Only the whole word asks: anything else is a command line, refused as such.
TEST(StartupEndToEnd, WordsNearAHelpSwitchAreCommandLineErrors) {
  for (const char* arg : {"-helpme", "-H", "help", "---help"}) {
    qortest::Sandbox sandbox;
    const qortest::RunResult result = qortest::RunLauncher(sandbox, Edition::Main64, {arg});
    EXPECT_EQ(result.exitCode, 87) << arg;
    EXPECT_EQ(result.out, "") << arg;
    EXPECT_TRUE(
        result.err.starts_with("Failed to initialize launch parameters.\nArguments "
                               "incorrect: ERROR_ACTION\n"))
        << arg << result.err;
  }
}

TEST(StartupEndToEnd, VersionAnywhereInTheFirstArgument) {
  const std::vector<std::vector<std::string>> runs = {
      {"-version"}, {"\xff-version"}, {"x-versionx", "more"}};
  for (Edition edition : {Edition::Main64, Edition::Compat32}) {
    for (const auto& args : runs) {
      qortest::Sandbox sandbox;
      const qortest::RunResult result = qortest::RunLauncher(sandbox, edition, args);
      EXPECT_EQ(result.exitCode, 0) << args[0];
      EXPECT_EQ(result.out, "Velantis Client Launcher Version 12.5.4.9877\n");
      EXPECT_EQ(result.err, "");
    }
  }
}

// A user-dirs.dirs that would block (a FIFO) or never end (/dev/zero) is passed over: every run
// finishes with the default folders, and the log says why.
TEST(StartupEndToEnd, UserDirsFileThatIsNoRegularFileIsPassedOver) {
  const struct {
    const char* name;
    void (*make)(const std::string& file);
  } files[] = {
      {"FIFO", [](const std::string& file) { ASSERT_EQ(mkfifo(file.c_str(), 0600), 0); }},
      {"link to /dev/zero",
       [](const std::string& file) { std::filesystem::create_symlink("/dev/zero", file); }},
  };
  for (const auto& f : files) {
    SCOPED_TRACE(f.name);
    qortest::Sandbox sandbox;
    const std::string file = sandbox.config + "/user-dirs.dirs";
    f.make(file);
    const qortest::RunResult version = qortest::RunLauncher(sandbox, Edition::Main64, {"-version"});
    EXPECT_FALSE(version.timedOut);
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out, "Velantis Client Launcher Version 12.5.4.9877\n");

    const qortest::RunResult logged =
        qortest::RunLauncher(sandbox, Edition::Main64, {"-startverboselogging"});
    EXPECT_FALSE(logged.timedOut);
    EXPECT_EQ(logged.exitCode, 0) << logged.err;
    const std::string log = qortest::AsciiOfUtf16Le(
        qortest::ReadFileBytes(sandbox.home + "/.qorc-webcache/qorlauncher.log"));
    EXPECT_NE(log.find("User folders file " + file +
                       " is not read (not a regular file, or not readable); the default folders "
                       "are used."),
              std::string::npos)
        << log;
  }
}

TEST(StartupEndToEnd, SwitchesAloneEndAsInvalidParameters) {
  for (Edition edition : {Edition::Main64, Edition::Compat32}) {
    for (const char* arg : {"-v", "-dv", "--"}) {
      qortest::Sandbox sandbox;
      const qortest::RunResult result = qortest::RunLauncher(sandbox, edition, {arg});
      EXPECT_EQ(result.signal, 0) << arg;
      EXPECT_EQ(result.exitCode, 87) << arg;
    }
  }
}

}  // namespace
