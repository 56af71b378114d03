// The browser shutdown switch and the restart session driven through fake operations.
#include "session/browser_shutdown.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "foundation/system_properties.h"
#include "platform/process.h"
#include "platform/text.h"
#include "tests/support/log_capture.h"
#include "tests/support/sandbox.h"

namespace {

// A nonempty value other than "1" turns the switch on; otherwise a first argument equal to the
// name ignoring case does, and a name matched only ignoring case blocks both, as the last two
// cases show.
TEST(ShouldShutdownBrowsersTest, SwitchAndFirstArgument) {
  struct Case {
    std::vector<CPropertyPairs::Pair> pairs;
    bool expected;
  };
  const Case cases[] = {
      {{}, false},
      {{{L"RMShutdownBrowsers", L"0"}}, true},
      {{{L"RMShutdownBrowsers", L"1"}}, false},
      {{{L"RMShutdownBrowsers", L"abc"}}, true},
      {{{L"RMShutdownBrowsers", L""}, {L"ARG_1", L"rmshutdownbrowsers"}}, true},
      {{{L"RMShutdownBrowsers", L""}, {L"arg_1", L"RMSHUTDOWNBROWSERS"}}, true},
      {{{L"RMShutdownBrowsers", L""}, {L"ARG_1", L"RMShutdownBrowsers2"}}, false},
      {{{L"ARG_1", L"RMShutdownBrowsers"}}, true},
      // Found ignoring case, but only the exact name's value counts.
      {{{L"rmshutdownbrowsers", L"0"}}, false},
      {{{L"rmshutdownbrowsers", L"0"}, {L"ARG_1", L"RMShutdownBrowsers"}}, false},
  };
  // Cases replace the global pairs, so the original is saved and restored after the loop.
  const CPropertyPairsPlusFolders saved = g_SystemProperties;
  for (const Case& c : cases) {
    g_SystemProperties.pairs = c.pairs;
    EXPECT_EQ(ShouldShutdownBrowsers(), c.expected)
        << (c.pairs.empty() ? std::string() : platform::EncodeUtf8(c.pairs[0].first));
  }
  g_SystemProperties = saved;
}

// Operations that record each call and answer as told.
struct FakeOps {
  // Each call builds a fresh table whose operations append to calls; the object must outlive the
  // table.
  RestartOps Table() {
    RestartOps ops;
    ops.startSession = [this](std::uint32_t& handle, std::wstring& key) {
      calls += "start;";
      // Handle 7 and the key are set only on success, so a failed start leaves them untouched.
      if (startResult == 0) {
        handle = 7;
        key = L"0123456789abcdef0123456789abcdef";
      }
      return startResult;
    };
    ops.endSession = [this](std::uint32_t handle) {
      calls += "end " + std::to_string(handle) + ";";
      return 0;
    };
    ops.registerResources = [this](std::uint32_t, std::uint32_t processId, std::uint64_t) {
      // Only registrations of this process are recorded, since it is the one the session matches.
      if (processId == static_cast<std::uint32_t>(platform::ProcessId())) calls += "register self;";
      return 0;
    };
    ops.getList = [this](std::uint32_t, std::uint32_t& needed,
                         std::span<platform::RestartSetEntry> entries, std::uint32_t& count,
                         std::uint32_t& reasons) {
      // The recorded span size shows how many entries the session asks for.
      calls += "list " + std::to_string(entries.size()) + ";";
      needed = 1;
      // Without reasons set, the fake returns a nonzero result after setting only needed, leaving
      // count and reasons as they were.
      if (!listSetsReasons) return 234;
      count = 1;
      reasons = 0;
      return 0;
    };
    ops.shutdown = [this](std::uint32_t handle, bool force) {
      calls += "shutdown " + std::to_string(handle) + (force ? " force;" : ";");
      return 0;
    };
    ops.restart = [this](std::uint32_t handle) {
      calls += "restart " + std::to_string(handle) + ";";
      // Restart answers 352, which is only logged, not kept as the session's result.
      return 352;
    };
    return ops;
  }
  std::string calls;
  int startResult = 0;
  bool listSetsReasons = true;
};

// The running test is the process the session looks for.
CWString OwnName() {
  return CWString(std::filesystem::path(platform::ExecutablePath()).filename().wstring());
}

class RestartSessionTest : public ::testing::Test {
 protected:
  qortest::Sandbox box_;
  qortest::LogCapture log_{box_.tmp + "/log"};
};

// With one operation missing, loading fails with 127 and clears the table, and shutdown returns
// 1627 both before and after, calling nothing.
TEST_F(RestartSessionTest, LoadNeedsAllSixOperations) {
  FakeOps fake;
  RestartOps table = fake.Table();
  table.getList = nullptr;
  RestartManagerSession session(table);
  EXPECT_EQ(session.ShutdownProcesses(OwnName()), 1627);
  EXPECT_EQ(session.Load(), 127);
  EXPECT_EQ(session.lastResult, 127);
  EXPECT_FALSE(session.loaded);
  EXPECT_FALSE(session.ops.startSession);
  EXPECT_EQ(session.ShutdownProcesses(OwnName()), 1627);
  EXPECT_EQ(fake.calls, "");

  RestartManagerSession complete(fake.Table());
  EXPECT_EQ(complete.Load(), 0);
  // A second Load on a loaded session still succeeds.
  EXPECT_EQ(complete.Load(), 0);
  EXPECT_TRUE(complete.loaded);
  // Loading alone opens no session.
  EXPECT_EQ(complete.sessionHandle, platform::kNoRestartSet);
}

TEST_F(RestartSessionTest, ShutdownRoads) {
  struct Case {
    const char* label;
    bool ownName;
    int startResult;
    bool listSetsReasons;
    int expected;
    std::uint32_t handle;
    std::string calls;
  };
  // A name with no match never opens a session; a failed start or a list without reasons gives
  // 1627 with the handle cleared, and only reasons 0 reach a forced shutdown with handle 7 kept.
  const Case cases[] = {
      {"no match", false, 0, true, 0, platform::kNoRestartSet, ""},
      {"failed start", true, 5, true, 1627, platform::kNoRestartSet, "start;"},
      {"reasons left unset", true, 0, false, 1627, platform::kNoRestartSet,
       "start;register self;list 10;"},
      {"reasons 0", true, 0, true, 0, 7, "start;register self;list 10;shutdown 7 force;"},
  };
  for (const Case& c : cases) {
    FakeOps fake;
    fake.startResult = c.startResult;
    fake.listSetsReasons = c.listSetsReasons;
    RestartManagerSession session(fake.Table());
    ASSERT_EQ(session.Load(), 0);
    EXPECT_EQ(session.ShutdownProcesses(c.ownName ? OwnName() : CWString(L"fb-no-such-0")),
              c.expected)
        << c.label;
    EXPECT_EQ(session.sessionHandle, c.handle) << c.label;
    EXPECT_EQ(session.lastResult, c.expected) << c.label;
    EXPECT_EQ(fake.calls, c.calls) << c.label;
    // The matched processes are kept even when the session fails later.
    EXPECT_EQ(session.processes.empty(), !c.ownName) << c.label;
    const std::wstring logged = log_.Take();
    const std::wstring registered = L" RmRegisterResource " + platform::ExecutablePath() +
                                    L" [pid " + std::to_wstring(platform::ProcessId()) + L"] = 0\n";
    // The registration is logged only when a session opened and this process matched.
    EXPECT_EQ(logged.find(registered) != std::wstring::npos, c.startResult == 0 && c.ownName)
        << c.label << "\n"
        << platform::EncodeUtf8(logged);
    EXPECT_EQ(logged.find(L"Shutting down chrome browser for restart\n") != std::wstring::npos,
              c.expected == 0 && c.ownName)
        << c.label;
  }
}

// Restart then end run only while a session is open; either way the session is unloaded, its
// handle reset and its operations cleared.
TEST_F(RestartSessionTest, RestartAndEndOnlyWithASessionOpenAndAlwaysClears) {
  FakeOps fake;
  RestartManagerSession open(fake.Table());
  ASSERT_EQ(open.Load(), 0);
  ASSERT_EQ(open.ShutdownProcesses(OwnName()), 0);
  fake.calls.clear();
  open.RestartAndEnd();
  EXPECT_EQ(fake.calls, "restart 7;end 7;");
  // The session's result stays 0 although restart answered 352; the number shows up only in the
  // log.
  EXPECT_EQ(open.lastResult, 0);
  EXPECT_NE(log_.Take().find(L"Restarting chrome browser (352)\n"), std::wstring::npos);
  EXPECT_FALSE(open.loaded);
  EXPECT_EQ(open.sessionHandle, platform::kNoRestartSet);
  EXPECT_FALSE(open.ops.restart);

  // A list without reasons makes shutdown fail, so no session is left open.
  fake.listSetsReasons = false;
  RestartManagerSession closed(fake.Table());
  ASSERT_EQ(closed.Load(), 0);
  ASSERT_EQ(closed.ShutdownProcesses(OwnName()), 1627);
  fake.calls.clear();
  closed.RestartAndEnd();
  // No restart and no end are called, yet the session is still unloaded below.
  EXPECT_EQ(fake.calls, "");
  EXPECT_FALSE(closed.loaded);
  EXPECT_FALSE(closed.ops.endSession);
  EXPECT_EQ(log_.Take().find(L"Restarting"), std::wstring::npos);
}

}  // namespace
