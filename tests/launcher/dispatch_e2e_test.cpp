// The built launchers routing a run: command-line errors with the usage, refused links with
// their secrets masked, and switches that a link cannot trigger.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/registry_sandbox.h"
#include "tests/support/sandbox.h"
#include "tests/support/sandbox_files.h"

namespace {

using qortest::Edition;
using qortest::FilesHolding;

std::string Golden(const char* name) {
  return qortest::ReadFileBytes(std::string(QOR_SOURCE_DIR) + "/tests/fixtures/usage/" + name);
}

bool AnyEntryNamed(const qortest::Sandbox& sandbox, const std::string& name) {
  for (const std::string& entry : sandbox.ListAll()) {
    if (std::filesystem::path(entry).filename() == name) return true;
  }
  return false;
}

TEST(DispatchEndToEnd, CommandLineErrorPrintsItsNameAndTheUsage) {
  const struct {
    Edition edition;
    const char* golden;
  } editions[] = {{Edition::Main64, "qorlauncher.txt"}, {Edition::Compat32, "qorlauncherl.txt"}};
  const std::vector<std::vector<std::string>> runs = {{"-action", "nosuchword"}, {"-v"}};
  for (const auto& e : editions) {
    for (const auto& args : runs) {
      qortest::Sandbox sandbox;
      const qortest::RunResult result = qortest::RunLauncher(sandbox, e.edition, args);
      EXPECT_EQ(result.signal, 0) << args[0];
      EXPECT_EQ(result.exitCode, 87) << args[0];
      EXPECT_EQ(result.out,
                "Failed to initialize launch parameters.\nArguments incorrect: ERROR_ACTION\n" +
                    Golden(e.golden))
          << args[0];
      EXPECT_EQ(result.err, "") << args[0];
    }
  }
}

// The launcher reads the sandbox's settings file only through the test hook.
#if defined(QOR_TEST_HOOKS)
TEST(DispatchEndToEnd, ShowUsageOffLeavesTheVersionLineAfterACommandLineError) {
  qortest::Sandbox sandbox;
  qortest::ReplaceFileBytes(sandbox.registry + "/machine.reg",
                            "Windows Registry Editor Version 5.00\n"
                            "[HKEY_LOCAL_MACHINE\\Software\\Halcyra\\QOR\\QOR Launcher]\n"
                            "\"QORLauncherShowUsage\"=dword:00000000\n");
  const qortest::RunResult result =
      qortest::RunLauncher(sandbox, Edition::Main64, {"-action", "nosuchword"});
  EXPECT_EQ(result.exitCode, 87);
  EXPECT_EQ(result.out,
            "Failed to initialize launch parameters.\nArguments incorrect: ERROR_ACTION\n"
            "Velantis Client Launcher Version 12.5.4.9877\n");
}
#endif

TEST(DispatchEndToEnd, RefusedLinkMasksItsSecretsUnlessDebugVerbose) {
  const std::string link = "qor12://host/launch?protocol=S/u/TOKEN1/LOGIN1/sid";
  const std::string mask(8, '*');
  const std::string masked = "qor12://host/launch?protocol=S/u/" + mask + "/" + mask + "/sid";
  for (Edition edition : {Edition::Main64, Edition::Compat32}) {
    qortest::Sandbox sandbox;
    const qortest::RunResult result = qortest::RunLauncher(sandbox, edition, {link});
    EXPECT_EQ(result.exitCode, 87);
    EXPECT_EQ(result.err, "\nFailed to initialize launch parameters.\n\nArguments incorrect: " +
                              masked + "\n\n");
    for (const std::string secret : {"TOKEN1", "LOGIN1"}) {
      EXPECT_EQ(result.out.find(secret), std::string::npos) << secret;
      EXPECT_EQ(result.err.find(secret), std::string::npos) << secret;
      EXPECT_EQ(FilesHolding(sandbox, secret), std::vector<std::string>{}) << secret;
    }

    qortest::Sandbox debugSandbox;
    const qortest::RunResult debug = qortest::RunLauncher(debugSandbox, edition, {link, "-dv"});
    EXPECT_EQ(debug.exitCode, 87);
    EXPECT_EQ(debug.err,
              "\nFailed to initialize launch parameters.\n\nArguments incorrect: " + link + "\n\n");
  }
}

TEST(DispatchEndToEnd, SwitchesInsideALinkDoNothing) {
  for (const char* value : {"-register", "-startverboselogging"}) {
    qortest::Sandbox sandbox;
    const qortest::RunResult result = qortest::RunLauncher(
        sandbox, Edition::Main64, {std::string("qor12://host/launch?protocol=S&x=") + value});
    EXPECT_EQ(result.exitCode, 87) << value;
    EXPECT_NE(result.err.find("Arguments incorrect: qor12://host/launch?protocol=S&x="),
              std::string::npos)
        << value;
    EXPECT_FALSE(AnyEntryNamed(sandbox, ".qorlauncher-verbose")) << value;
  }
}

}  // namespace
