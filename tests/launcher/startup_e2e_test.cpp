// Both built editions started in a sandbox: usage, version and the runs that end at once.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/sandbox.h"

namespace {

using qortest::Edition;

std::string Golden(const char* name) {
  return qortest::ReadFileBytes(std::string(QOR_SOURCE_DIR) + "/tests/fixtures/usage/" + name);
}

TEST(StartupEndToEnd, NoArgumentsPrintsVersionAndUsage) {
  const struct {
    Edition edition;
    const char* golden;
  } editions[] = {{Edition::Main64, "qorlauncher.txt"}, {Edition::Compat32, "qorlauncherl.txt"}};
  for (const auto& e : editions) {
    qortest::Sandbox sandbox;
    const auto before = sandbox.ListAll();
    const qortest::RunResult result = qortest::RunLauncher(sandbox, e.edition, {});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.out, Golden(e.golden));
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(sandbox.ListAll(), before) << "nothing is created";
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
