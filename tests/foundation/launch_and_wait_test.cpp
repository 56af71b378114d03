// LaunchAndWait: the command line it builds, its wait modes and its results.
#include "foundation/launch_and_wait.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>

#include "platform/process.h"
#include "platform/text.h"
#include "tests/support/probe_record.h"
#include "tests/support/sandbox.h"

namespace {

// Converts UTF-8 paths from the sandbox to the wide strings the launcher takes.
std::wstring Wide(const std::string& text) { return platform::DecodeUtf8(text); }

// The application is quoted when its path holds a space or quoteApplication is set. A null
// argument string still leaves the separating space.
TEST(LaunchAndWaitTest, CommandLine) {
  struct Case {
    const wchar_t* application;
    const wchar_t* arguments;
    int quote;
    const wchar_t* expected;
  };
  const Case cases[] = {
      {L"/opt/qorc", L"a b", 0, L"/opt/qorc a b"},
      {L"/opt/my app/qorc", L"a", 0, L"\"/opt/my app/qorc\" a"},
      {L"/opt/qorc", L"a", 1, L"\"/opt/qorc\" a"},
      {L"/opt/qorc", nullptr, 0, L"/opt/qorc "},
  };
  for (const Case& c : cases) {
    LaunchAndWait launch;
    launch.SetApplication(c.application);
    launch.SetArguments(c.arguments);
    launch.quoteApplication = c.quote;
    EXPECT_EQ(launch.BuildCommandLine(), c.expected);
  }
}

TEST(LaunchAndWaitTest, SettersAndWaitModes) {
  LaunchAndWait launch;
  EXPECT_EQ(launch.waitMode, 60);
  launch.SetApplication(L"x");
  // Passes the launcher its own buffer, so SetApplication must keep the text when the source is
  // the field being set.
  launch.SetApplication(launch.application.c_str());
  EXPECT_EQ(launch.application, L"x");
  launch.SetApplication(nullptr);
  EXPECT_EQ(launch.application, L"");
  // A limit of 5 with waiting on gives waitMode -1, while no waiting gives 0. The default is 60.
  launch.SetWait(1, 5);
  EXPECT_EQ(launch.waitMode, -1);
  launch.SetWait(0, 0);
  EXPECT_EQ(launch.waitMode, 0);
}

class LaunchAndWaitRunTest : public ::testing::Test {
 protected:
  // Writes a script into the sandbox's temp folder and marks it executable with 0755, so it can be
  // started directly.
  std::string Program(const std::string& name, const std::string& text) {
    const std::string path = sandbox_.tmp + "/" + name;
    std::ofstream(path) << text;
    chmod(path.c_str(), 0755);
    return path;
  }
  qortest::Sandbox sandbox_;
};

TEST_F(LaunchAndWaitRunTest, WaitWithoutLimitGivesTheExitCodeAndFillsTheFolder) {
  LaunchAndWait launch;
  launch.SetApplication(Wide(Program("seven", "#!/bin/sh\nexit 7\n")).c_str());
  launch.SetWait(1, 0);
  // Run returns the child's exit code. With no working directory set, the launcher fills in the
  // current folder.
  EXPECT_EQ(launch.Run(), 7);
  EXPECT_EQ(launch.GetCreateResult(), 1);
  EXPECT_EQ(launch.workingDirectory, platform::CurrentFolder());
}

TEST_F(LaunchAndWaitRunTest, NoWaitReturnsWhileTheChildRuns) {
  const std::string record = sandbox_.tmp + "/record";
  // The probe writes its arguments, folder and pid to the record file, then sleeps. Run must
  // return 0 without waiting for it to finish.
  ASSERT_EQ(setenv("PROBE_RECORD", record.c_str(), 1), 0);
  ASSERT_EQ(setenv("PROBE_SLEEP", "30", 1), 0);
  LaunchAndWait launch;
  launch.SetApplication(Wide(QOR_PROCESS_PROBE).c_str());
  launch.SetArguments(L"\"a b\" c");
  launch.SetWorkingDirectory(Wide(sandbox_.work).c_str());
  launch.SetWait(0, 0);
  EXPECT_EQ(launch.Run(), 0);
  // Safe to clear now, because the child received its environment at start.
  unsetenv("PROBE_SLEEP");
  unsetenv("PROBE_RECORD");
  const qortest::ProbeRecord probe = qortest::ParseProbeRecord(qortest::AwaitFile(record));
  // "a b" is quoted in the argument string, so it arrives as one argument.
  EXPECT_EQ(probe.args, (std::vector<std::string>{"a b", "c"}));
  EXPECT_EQ(probe.cwd, sandbox_.work);
  ASSERT_FALSE(probe.pid.empty());
  // Kills the sleeping probe so it does not outlive the test.
  kill(std::stoi(probe.pid), SIGKILL);
}

TEST_F(LaunchAndWaitRunTest, FailedStartGivesTheCode) {
  LaunchAndWait launch;
  launch.SetApplication(Wide(sandbox_.tmp + "/missing").c_str());
  launch.SetWait(1, 0);
  // A missing program makes Run return 2, and the create result is 0 because no process started.
  EXPECT_EQ(launch.Run(), 2);
  EXPECT_EQ(launch.GetCreateResult(), 0);
}

}  // namespace
