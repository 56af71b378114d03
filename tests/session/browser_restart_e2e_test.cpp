// The platform restart set behind RestartManagerSession, against stand-in browsers: copies of
// the process probe under unique names, each started and reaped here by pid.
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

#include "platform/child_process.h"
#include "platform/process_list.h"
#include "platform/restart_set.h"
#include "platform/text.h"
#include "session/browser_shutdown.h"
#include "tests/support/log_capture.h"
#include "tests/support/probe_record.h"
#include "tests/support/sandbox.h"

namespace {

namespace fs = std::filesystem;
using platform::ChildProcess;

// Converts UTF-8 to the wide strings the platform calls take.
std::wstring Wide(const std::string& text) { return platform::DecodeUtf8(text); }

std::vector<std::wstring> WideList(const std::vector<std::string>& texts) {
  std::vector<std::wstring> wide;
  for (const std::string& text : texts) wide.push_back(Wide(text));
  return wide;
}

// Counts overlapping matches, since the search resumes one character after each hit: "aaa" holds
// "aa" twice.
int Count(const std::string& text, const std::string& part) {
  int count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// Returns 0 when the pid is not in the process list, which callers treat as not found.
std::uint64_t StartTicksOf(int pid) {
  std::vector<platform::ProcessRecord> records;
  platform::ListProcesses(records);
  for (const auto& record : records) {
    if (record.pid == pid) return record.startTicks;
  }
  return 0;
}

// The process has ended (a zombie counts) or does not exist.
bool Ended(int pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  // The last ')' is searched because the command name inside the parentheses can itself hold ')'
  // or spaces; the state letter follows ") ".
  const size_t close = text.rfind(')');
  return close == std::string::npos || text.compare(close, 4, ") Z ") == 0;
}

class BrowserRestartTest : public ::testing::Test {
 protected:
  // Each test copies the probe under a random "fb" plus 8 hex digits name, so searches by
  // executable name find only this test's processes.
  BrowserRestartTest() {
    std::random_device random;
    // Eight hex digits plus the terminating NUL.
    char hex[9];
    std::snprintf(hex, sizeof hex, "%08x", random());
    name_ = std::string("fb") + hex;
    fs::create_directories(box_.root + "/bin");
    browser_ = box_.root + "/bin/" + name_;
    fs::copy_file(QOR_PROCESS_PROBE, browser_);
    // The copy is made executable so it can be started.
    chmod(browser_.c_str(), 0755);
  }

  // Starts the stand-in with the arguments, folder and environment given; waits for its record.
  int Start(const std::vector<std::string>& environment, ChildProcess& child) {
    // The probe's own variables come first and the caller's are appended after them.
    std::vector<std::string> full = {"PROBE_RECORD=" + Record(), "PROBE_LOG=" + Log(),
                                     "PROBE_SLEEP=60"};
    full.insert(full.end(), environment.begin(), environment.end());
    const int started =
        platform::StartProcess(Wide(browser_), WideList(args_), WideList(full), Wide(box_.work),
                               platform::StartMode::Attached, child);
    if (started != 0) return started;
    // An empty record after waiting means the probe never came up, reported as -1.
    return qortest::AwaitFile(Record()).empty() ? -1 : 0;
  }

  std::string Record() const { return box_.tmp + "/record"; }
  std::string Log() const { return box_.tmp + "/starts"; }

  qortest::Sandbox box_;
  qortest::LogCapture log_{box_.tmp + "/launcher.log"};
  std::string name_;
  std::string browser_;
  // The first argument is argv0 and is not recorded; "a b" and the empty string check that spaces
  // and empty arguments survive the restart unchanged.
  const std::vector<std::string> args_ = {"fb-argv0", "--profile", "a b", ""};
};

TEST_F(BrowserRestartTest, FilesInUseShowTheFolderAndAMappedFile) {
  const std::string mapped = box_.work + "/prefs.db";
  std::ofstream(mapped) << "mapped bytes";
  ChildProcess child;
  // The probe maps the given file, so it must show up among the files in use.
  ASSERT_EQ(Start({"PROBE_MAP=" + mapped}, child), 0);
  std::vector<std::wstring> files;
  EXPECT_EQ(platform::ListFilesInUse(child.Id(), files), 0);
  // The working folder comes first, followed by the mapped file and the executable itself.
  EXPECT_EQ(files.front(), Wide(box_.work));
  EXPECT_NE(std::find(files.begin(), files.end(), Wide(mapped)), files.end());
  EXPECT_NE(std::find(files.begin(), files.end(), Wide(browser_)), files.end());
  // The child is killed and reaped so no probe outlives the test.
  kill(child.Id(), SIGKILL);
  int exitCode = 0;
  EXPECT_EQ(platform::WaitForExit(child, exitCode), 0);
}

TEST_F(BrowserRestartTest, ClosedBrowserStartsAgainAsItWas) {
  // Cleared so the variable's value can only come from the environment passed to the probe, not
  // from the test's own.
  unsetenv("FB_TEST_VAR");
  ChildProcess root;
  ASSERT_EQ(Start({"PROBE_CHILD=1", "PROBE_VAR=FB_TEST_VAR", "FB_TEST_VAR=caf\u00e9 value"}, root),
            0);
  const qortest::ProbeRecord before = qortest::ParseProbeRecord(qortest::ReadFileBytes(Record()));
  EXPECT_EQ(before.args, std::vector<std::string>(args_.begin() + 1, args_.end()));
  EXPECT_EQ(before.var, "caf\u00e9 value");
  const int oldPid = root.Id();

  RestartManagerSession session;
  ASSERT_EQ(session.Load(), 0);
  // The old record is removed so that waiting for it below sees only the restarted process's
  // record.
  fs::remove(Record());
  EXPECT_EQ(session.ShutdownProcesses(Wide(name_)), 0);
  // The probe started with PROBE_CHILD has a child, and both are collected from their shared name.
  EXPECT_EQ(session.processes.size(), 2u);  // the root and its child
  int exitCode = -1;
  ASSERT_EQ(platform::WaitForExit(root, exitCode), 0);
  // Exit code 0 shows the root ended on the request rather than by a kill.
  EXPECT_EQ(exitCode, 0);
  EXPECT_NE(session.sessionHandle, platform::kNoRestartSet);
  session.RestartAndEnd();
  EXPECT_EQ(session.sessionHandle, platform::kNoRestartSet);

  const qortest::ProbeRecord after = qortest::ParseProbeRecord(qortest::AwaitFile(Record()));
  ASSERT_FALSE(after.pid.empty());
  const int newPid = std::stoi(after.pid);
  EXPECT_NE(newPid, oldPid);
  EXPECT_EQ(after.args, before.args);
  EXPECT_EQ(after.cwd, box_.work);
  EXPECT_EQ(after.var, "caf\u00e9 value");
  EXPECT_EQ(after.sid, after.pid);  // started detached
  const std::string starts = qortest::ReadFileBytes(Log());
  // Exactly one termination and one new start: the browser was neither killed twice nor started
  // twice.
  EXPECT_EQ(starts, "start " + std::to_string(oldPid) + "\nTERM " + std::to_string(oldPid) +
                        "\nstart " + std::to_string(newPid) + "\n");
  const std::string logged = platform::EncodeUtf8(log_.Take());
  // One registration per process, each with result 0.
  EXPECT_EQ(Count(logged, " RmRegisterResource " + browser_ + " [pid "), 2) << logged;
  EXPECT_EQ(Count(logged, "] = 0\n"), 2) << logged;
  EXPECT_NE(logged.find("Shutting down chrome browser for restart\n"), std::string::npos);
  EXPECT_NE(logged.find("Restarting chrome browser (0)\n"), std::string::npos);

  // The new root ends its own child on SIGTERM.
  kill(newPid, SIGTERM);
  int status = 0;
  EXPECT_EQ(waitpid(newPid, &status, 0), newPid);
  EXPECT_TRUE(WIFEXITED(status));
  // Every process left under the name must have ended; a zombie child counts as ended.
  std::vector<ProcessEntry> left;
  FindProcessesByExeName(left, Wide(name_));
  for (const ProcessEntry& entry : left) {
    EXPECT_TRUE(Ended(static_cast<int>(entry.processId))) << entry.processId;
  }
}

TEST_F(BrowserRestartTest, BrowserIgnoringTheRequestIsNeitherKilledNorRestarted) {
  ChildProcess root;
  ASSERT_EQ(Start({"PROBE_IGNORE_TERM=1"}, root), 0);
  const int pid = root.Id();
  // The start ticks tie the registration to this exact process, so a reused pid cannot be mistaken
  // for it.
  const std::uint64_t ticks = StartTicksOf(pid);
  ASSERT_NE(ticks, 0u);

  std::uint32_t handle = 0;
  std::wstring key;
  ASSERT_EQ(platform::OpenRestartSet(handle, key), 0);
  EXPECT_NE(handle, platform::kNoRestartSet);
  EXPECT_EQ(key.size(), 32u);
  EXPECT_EQ(key.find_first_not_of(L"0123456789abcdef"), std::wstring::npos);
  // A start time that does not match the process is refused; the correct one and 0 are accepted,
  // and adding the same pid again is not an error.
  EXPECT_EQ(platform::AddToRestartSet(handle, pid, ticks + 1), 2);
  EXPECT_EQ(platform::AddToRestartSet(handle, pid, ticks), 0);
  EXPECT_EQ(platform::AddToRestartSet(handle, pid, 0), 0);  // the same process again

  std::uint32_t needed = 0;
  std::uint32_t count = 99;
  std::uint32_t reasons = 5;
  std::vector<platform::RestartSetEntry> entries(1);
  // An empty span returns a nonzero result with needed set to 1, while count and reasons keep
  // their earlier values 99 and 5, showing they are written only on success.
  EXPECT_EQ(platform::ListRestartSet(handle, needed, std::span(entries).first(0), count, reasons),
            234);
  EXPECT_EQ(needed, 1u);
  EXPECT_EQ(count, 99u);
  EXPECT_EQ(reasons, 5u);
  EXPECT_EQ(platform::ListRestartSet(handle, needed, entries, count, reasons), 0);
  EXPECT_EQ(count, 1u);
  EXPECT_EQ(reasons, 0u);
  EXPECT_EQ(entries[0].processId, pid);
  EXPECT_EQ(entries[0].startTicks, ticks);
  EXPECT_EQ(entries[0].executable, Wide(browser_));

  // The probe ignores the request, so shutdown returns a nonzero result and the process is still
  // running, not killed.
  EXPECT_EQ(platform::ShutdownRestartSet(handle, true, 300), 351);
  EXPECT_FALSE(Ended(pid));
  EXPECT_EQ(platform::RestartRestartSet(handle), 0);
  // Only the first start is logged: restart does not start a process that was never shut down.
  EXPECT_EQ(qortest::ReadFileBytes(Log()), "start " + std::to_string(pid) + "\n");
  EXPECT_EQ(platform::CloseRestartSet(handle), 0);
  // Once closed, the handle is refused by every operation, including a second close, all with the
  // same result 6.
  for (const int result :
       {platform::CloseRestartSet(handle), platform::AddToRestartSet(handle, pid, ticks),
        platform::ListRestartSet(handle, needed, entries, count, reasons),
        platform::ShutdownRestartSet(handle, true, 0), platform::RestartRestartSet(handle)}) {
    EXPECT_EQ(result, 6);
  }

  kill(pid, SIGKILL);
  int exitCode = 0;
  ASSERT_EQ(platform::WaitForExit(root, exitCode), 0);
  ASSERT_EQ(platform::OpenRestartSet(handle, key), 0);
  // After the process is gone, adding its pid with its old start ticks fails like a start-time
  // mismatch.
  EXPECT_EQ(platform::AddToRestartSet(handle, pid, ticks), 2);
  EXPECT_EQ(platform::CloseRestartSet(handle), 0);
}

TEST_F(BrowserRestartTest, AnotherUsersBrowserIsNeverAsked) {
  if (getuid() != 0) GTEST_SKIP() << "starting a process as another user needs root";
  constexpr uid_t kNobody = 65534;
  // The folders are opened to other users so the unprivileged child can reach and run the copy.
  chmod(box_.root.c_str(), 0755);
  chmod((box_.root + "/bin").c_str(), 0755);
  const pid_t pid = fork();
  if (pid == 0) {
    char sleep[] = "PROBE_SLEEP=60";
    char* environment[] = {sleep, nullptr};
    char* argv[] = {browser_.data(), nullptr};
    // Groups and group id are dropped before the user id, because after setuid the process may no
    // longer change them.
    if (setgroups(0, nullptr) == 0 && setgid(kNobody) == 0 && setuid(kNobody) == 0) {
      execve(browser_.c_str(), argv, environment);
    }
    // _exit is used in the forked copy so it leaves at once, without running the test process's
    // exit handling.
    _exit(127);
  }
  ASSERT_GT(pid, 0);
  // Wait until the fork has become the stand-in.
  std::vector<ProcessEntry> found;
  // Polls up to 1000 times at 10 ms, about 10 seconds, until the exec has given the child the
  // copy's name.
  for (int i = 0; i < 1000 && found.empty(); ++i) {
    FindProcessesByExeName(found, Wide(name_));
    if (found.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_EQ(found.size(), 1u);

  RestartManagerSession session;
  ASSERT_EQ(session.Load(), 0);
  EXPECT_EQ(session.ShutdownProcesses(Wide(name_)), 0);
  session.RestartAndEnd();
  const std::string logged = platform::EncodeUtf8(log_.Take());
  // The other user's process is registered with result 5, and the session still returns 0.
  EXPECT_NE(logged.find(" [pid " + std::to_string(pid) + "] = 5\n"), std::string::npos) << logged;
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  int status = 0;
  // WNOHANG returning 0 shows the process is still running after the session ran.
  EXPECT_EQ(waitpid(pid, &status, WNOHANG), 0);

  kill(pid, SIGKILL);
  EXPECT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFSIGNALED(status));
  // Ending by SIGKILL shows the process was stopped here and never asked to close by the session.
  EXPECT_EQ(WTERMSIG(status), SIGKILL);
}

}  // namespace
