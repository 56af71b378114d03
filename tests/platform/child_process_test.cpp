// Child processes: the argument split, what a child gets, detached starts, waits and the codes
// of failed starts.
#include "platform/child_process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/last_error.h"
#include "platform/process.h"
#include "platform/text.h"
#include "tests/support/probe_record.h"
#include "tests/support/sandbox.h"

namespace {

using platform::ChildProcess;
using platform::StartMode;
using platform::StartProcess;

std::wstring Wide(const std::string& text) { return platform::DecodeUtf8(text); }

// Writes an executable file (mode 0755 unless given) and returns its path.
std::string WriteProgram(const std::string& path, const std::string& text, int mode = 0755) {
  std::ofstream(path) << text;
  chmod(path.c_str(), static_cast<mode_t>(mode));
  return path;
}

TEST(SplitArgumentTextTest, CRuntimeRules) {
  struct Case {
    const wchar_t* text;
    std::vector<std::wstring> expected;
  };
  const Case cases[] = {
      {L"", {}},
      {L"  \t ", {}},
      {L"a b\tc", {L"a", L"b", L"c"}},
      {L"  a   b  ", {L"a", L"b"}},
      {L"\"a b\" c", {L"a b", L"c"}},
      {L"a\"b c\"d", {L"ab cd"}},
      {L"\"\"", {L""}},
      {L"a \"\" b", {L"a", L"", L"b"}},
      {L"\"a\"\"b\"", {L"a\"b"}},
      {L"\"\"\"\"", {L"\""}},
      {L"\\\"a", {L"\"a"}},
      {L"\\\\\"a b\"", {L"\\a b"}},
      {L"\\\\\\\"a", {L"\\\"a"}},
      {L"a\\b\\\\c", {L"a\\b\\\\c"}},
      {L"a\\ b", {L"a\\", L"b"}},
      {L"\"a\\\\\" b", {L"a\\", L"b"}},
      {L"trail\\", {L"trail\\"}},
      {L"\"open quote runs on", {L"open quote runs on"}},
      {L"\"tab\tinside\"", {L"tab\tinside"}},
      {L"caf\u00e9 \u4e2d", {L"caf\u00e9", L"\u4e2d"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(platform::SplitArgumentText(c.text), c.expected) << platform::EncodeUtf8(c.text);
  }
}

class ChildProcessTest : public ::testing::Test {
 protected:
  std::string Record() const { return sandbox_.tmp + "/record"; }
  qortest::Sandbox sandbox_;
};

TEST_F(ChildProcessTest, AttachedChildGetsArgumentsFolderEnvironmentAndNoStrayDescriptor) {
  const std::string folder = sandbox_.root + "/a folder";
  std::filesystem::create_directory(folder);
  // A descriptor opened without close-on-exec must not reach the child.
  const int stray = open("/dev/null", O_RDONLY);
  ASSERT_GE(stray, 3);
  ASSERT_EQ(setenv("PROBE_RECORD", Record().c_str(), 1), 0);
  ASSERT_EQ(setenv("PROBE_VAR", "QOR_JUST_SET", 1), 0);
  ASSERT_EQ(setenv("QOR_JUST_SET", "caf\u00e9", 1), 0);
  ChildProcess child;
  ASSERT_EQ(StartProcess(Wide(QOR_PROCESS_PROBE), L"one \"two three\" \"\" f\u00fcnf", Wide(folder),
                         StartMode::Attached, child),
            0);
  close(stray);
  int exitCode = -1;
  ASSERT_EQ(platform::WaitForExit(child, exitCode), 0);
  EXPECT_EQ(exitCode, 0);
  EXPECT_EQ(child.Id(), 0);
  const qortest::ProbeRecord record = qortest::ParseProbeRecord(qortest::ReadFileBytes(Record()));
  EXPECT_EQ(record.args, (std::vector<std::string>{"one", "two three", "", "f\u00fcnf"}));
  EXPECT_EQ(record.cwd, folder);
  EXPECT_EQ(record.var, "caf\u00e9");
  EXPECT_EQ(record.fds.find(std::to_string(stray) + ":"), std::string::npos) << record.fds;
  EXPECT_EQ(record.sid, std::to_string(getsid(0)));
  unsetenv("PROBE_VAR");
  unsetenv("QOR_JUST_SET");
  unsetenv("PROBE_RECORD");
}

TEST_F(ChildProcessTest, DetachedChildHasItsOwnSessionAndDoesNotHoldTheCallersPipe) {
  ASSERT_EQ(setenv("PROBE_RECORD", Record().c_str(), 1), 0);
  ASSERT_EQ(setenv("PROBE_SLEEP", "30", 1), 0);
  int ends[2];
  ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
  std::fflush(stdout);
  std::fflush(stderr);
  const int savedOut = dup(1);
  const int savedErr = dup(2);
  dup2(ends[1], 1);
  dup2(ends[1], 2);
  ChildProcess child;
  const int started = StartProcess(Wide(QOR_PROCESS_PROBE), L"", L"", StartMode::Detached, child);
  dup2(savedOut, 1);
  dup2(savedErr, 2);
  close(savedOut);
  close(savedErr);
  close(ends[1]);
  unsetenv("PROBE_SLEEP");
  unsetenv("PROBE_RECORD");
  ASSERT_EQ(started, 0);
  const qortest::ProbeRecord record = qortest::ParseProbeRecord(qortest::AwaitFile(Record()));
  // The child sleeps, yet the pipe's last writer is gone.
  char byte = 0;
  EXPECT_EQ(read(ends[0], &byte, 1), 0);
  close(ends[0]);
  EXPECT_EQ(record.sid, record.pid);
  EXPECT_NE(record.fds.find("1:/dev/null;"), std::string::npos) << record.fds;
  EXPECT_NE(record.fds.find("2:/dev/null;"), std::string::npos) << record.fds;
  kill(child.Id(), SIGKILL);
  int exitCode = 0;
  EXPECT_EQ(platform::WaitForExit(child, exitCode), 0);
  EXPECT_EQ(exitCode, 128 + SIGKILL);
}

TEST_F(ChildProcessTest, ExitStatusAndSignal) {
  const std::string seven = WriteProgram(sandbox_.tmp + "/seven", "#!/bin/sh\nexit 7\n");
  const std::string term = WriteProgram(sandbox_.tmp + "/term", "#!/bin/sh\nkill -TERM $$\n");
  for (const auto& [program, expected] : {std::pair{seven, 7}, std::pair{term, 143}}) {
    ChildProcess child;
    ASSERT_EQ(StartProcess(Wide(program), L"", L"", StartMode::Attached, child), 0);
    int exitCode = -1;
    ASSERT_EQ(platform::WaitForExit(child, exitCode), 0);
    EXPECT_EQ(exitCode, expected) << program;
  }
}

TEST_F(ChildProcessTest, IgnoredChildSignalDoesNotLoseTheStatus) {
  const std::string seven = WriteProgram(sandbox_.tmp + "/seven", "#!/bin/sh\nexit 7\n");
  signal(SIGCHLD, SIG_IGN);
  ChildProcess child;
  ASSERT_EQ(StartProcess(Wide(seven), L"", L"", StartMode::Attached, child), 0);
  int exitCode = -1;
  ASSERT_EQ(platform::WaitForExit(child, exitCode), 0);
  EXPECT_EQ(exitCode, 7);
  signal(SIGCHLD, SIG_DFL);
}

TEST_F(ChildProcessTest, BoundedWaitReportsStillActive) {
  const std::string sleeper = WriteProgram(sandbox_.tmp + "/sleeper", "#!/bin/sh\nexec sleep 30\n");
  ChildProcess child;
  ASSERT_EQ(StartProcess(Wide(sleeper), L"", L"", StartMode::Attached, child), 0);
  int exitCode = 0;
  EXPECT_EQ(platform::WaitForExitBounded(child, 3, 10, exitCode), 0);
  EXPECT_EQ(exitCode, 259);
  kill(child.Id(), SIGTERM);
  EXPECT_EQ(platform::WaitForExitBounded(child, 6000, 10, exitCode), 0);
  EXPECT_EQ(exitCode, 143);
}

TEST_F(ChildProcessTest, FailedStartsGiveTheirCodes) {
  const std::string plain = WriteProgram(sandbox_.tmp + "/plain", "#!/bin/sh\nexit 0\n", 0644);
  const std::string bare = WriteProgram(sandbox_.tmp + "/bare", "exit 0\n");
  const std::string good = WriteProgram(sandbox_.tmp + "/good", "#!/bin/sh\nexit 0\n");
  struct Case {
    std::string program;
    std::string folder;
    int expected;
  };
  const Case cases[] = {
      {sandbox_.tmp + "/missing", "", 2},
      {plain + "/below", "", 3},
      {plain, "", 5},
      {bare, "", 193},
      {good, sandbox_.tmp + "/no-folder", 267},
      {good, plain, 267},
      {sandbox_.tmp + "/missing", sandbox_.tmp + "/no-folder", 267},
  };
  for (const Case& c : cases) {
    ChildProcess child;
    platform::SetLastError(0);
    EXPECT_EQ(StartProcess(Wide(c.program), L"x", Wide(c.folder), StartMode::Attached, child),
              c.expected)
        << c.program << " in " << c.folder;
    EXPECT_EQ(platform::LastError(), c.expected);
    EXPECT_TRUE(platform::ErrorMessage(c.expected).has_value());
    EXPECT_EQ(child.Id(), 0);
  }
}

TEST_F(ChildProcessTest, RelativeProgramIsTakenFromTheCurrentFolder) {
  WriteProgram(sandbox_.work + "/seven", "#!/bin/sh\nexit 7\n");
  const std::wstring before = platform::CurrentFolder();
  ASSERT_EQ(chdir(sandbox_.work.c_str()), 0);
  EXPECT_EQ(platform::CurrentFolder(), Wide(sandbox_.work));
  ChildProcess child;
  const int started = StartProcess(L"seven", L"", Wide(sandbox_.tmp), StartMode::Attached, child);
  ASSERT_EQ(chdir(platform::EncodeUtf8(before).c_str()), 0);
  ASSERT_EQ(started, 0);
  int exitCode = -1;
  ASSERT_EQ(platform::WaitForExit(child, exitCode), 0);
  EXPECT_EQ(exitCode, 7);
}

TEST_F(ChildProcessTest, WebAddressGoesToXdgOpenAsItsOneArgument) {
  const std::string bin = sandbox_.root + "/bin";
  std::filesystem::create_directory(bin);
  std::filesystem::create_symlink(QOR_PROCESS_PROBE, bin + "/xdg-open");
  const std::string savedPath = std::getenv("PATH") ? std::getenv("PATH") : "";
  ASSERT_EQ(setenv("PATH", bin.c_str(), 1), 0);
  ASSERT_EQ(setenv("PROBE_RECORD", Record().c_str(), 1), 0);
  const std::wstring url = L"HTTPS://h/a b?\"q\";x=1&touch /tmp/y";
  const int opened = platform::OpenWebAddress(url);
  const qortest::ProbeRecord record = opened == 0
                                          ? qortest::ParseProbeRecord(qortest::AwaitFile(Record()))
                                          : qortest::ProbeRecord();
  EXPECT_EQ(opened, 0);
  EXPECT_EQ(record.args, std::vector<std::string>{platform::EncodeUtf8(url)});
  EXPECT_EQ(record.sid, record.pid);

  // Other schemes start nothing; without xdg-open on PATH the start fails with 2.
  std::filesystem::remove(Record());
  for (const wchar_t* refused :
       {L"file:///etc/passwd", L"javascript:x", L"http:/h", L" http://h", L"ftp://h", L""}) {
    platform::SetLastError(0);
    EXPECT_EQ(platform::OpenWebAddress(refused), 87) << platform::EncodeUtf8(refused);
    EXPECT_EQ(platform::LastError(), 87);
  }
  std::filesystem::remove(bin + "/xdg-open");
  EXPECT_EQ(platform::OpenWebAddress(L"http://h/"), 2);
  EXPECT_EQ(platform::LastError(), 2);
  setenv("PATH", savedPath.c_str(), 1);
  unsetenv("PROBE_RECORD");
  EXPECT_FALSE(std::filesystem::exists(Record()));
}

}  // namespace
