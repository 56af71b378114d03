// The self-update step driven by fake operations: every branch and its exit code.
#include "launcher/self_update_step.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "context/launcher_context.h"
#include "platform/edition.h"

namespace {

// Records which operations ran; each answer is set per test.
struct Fakes {
  // Answer of decideLauncherVersion: in the table any positive value ends the step after "decide",
  // 0 goes on to the folder check, and -1 goes straight to the package check.
  int decision = 1;
  int hasFolder = 0;
  std::vector<int> checks;  // answers of successive package checks
  int extract = 0;
  int runStatus = 0;
  // The compat edition hands over only for "1" or "2"; "0", "" and "x" do not.
  CWString running32On64;
  bool twinPresent = false;
  int twinStatus = 0;

  // Calls in order; a trailing "!" marks download with exitOnFailure and clear with fromMain.
  std::vector<std::string> calls;
  CWString twinProgram;
  CWString twinLine;

  // Every lambda captures this, so the Fakes must outlive the returned ops; Run passes them
  // straight into RunSelfUpdateStep while the Fakes is alive.
  SelfUpdateOps Ops() {
    SelfUpdateOps ops;
    ops.findLatestCachedLauncher = [this](LauncherContext&) {
      calls.push_back("find");
      return true;
    };
    ops.readOwnFileVersion = [this](LauncherContext&) { calls.push_back("own"); };
    ops.decideLauncherVersion = [this](LauncherContext&) {
      calls.push_back("decide");
      return decision;
    };
    ops.hasCachedLauncherFolder = [this](LauncherContext&) {
      calls.push_back("folder");
      return hasFolder;
    };
    ops.checkLauncherPackage = [this](LauncherContext&, CWString& message) {
      calls.push_back("check");
      // Set on every check, so a failing check can show this text, as the test of a failing cached
      // launcher expects.
      message = L"bad digest";
      // Once the queued answers run out, a check answers 0.
      const int answer = checks.empty() ? 0 : checks.front();
      if (!checks.empty()) checks.erase(checks.begin());
      return answer;
    };
    ops.downloadLauncherPackage = [this](LauncherContext&, bool exitOnFailure) {
      calls.push_back(exitOnFailure ? "download!" : "download");
      return 0;
    };
    ops.extractLauncherPackage = [this](LauncherContext&) {
      calls.push_back("extract");
      return extract;
    };
    ops.runCachedLauncher = [this](LauncherContext&) {
      calls.push_back("run");
      return runStatus;
    };
    ops.clearCache = [this](LauncherContext&, bool fromMain) {
      calls.push_back(fromMain ? "clear!" : "clear");
    };
    // These two are not recorded, so the expected call lists never show them.
    ops.running32On64 = [this] { return running32On64; };
    ops.twinExists = [this](const CWString&) { return twinPresent; };
    ops.launchTwin = [this](const CWString& program, const CWString& line) {
      calls.push_back("twin");
      twinProgram = program;
      twinLine = line;
      return twinStatus;
    };
    return ops;
  }
};

class SelfUpdateStepTest : public testing::Test {
 protected:
  // The compat tests switch the process-wide edition; restoring Main64 keeps it from leaking into
  // later tests.
  void TearDown() override { platform::SetEdition(platform::Edition::Main64); }

  std::optional<int> Run(Fakes& fakes, LauncherContext& context) {
    std::wstring program = L"/opt/q/qorlauncherl";
    std::wstring link = L"qor12://h/launch?a=1";
    std::wstring extra = L"two words";
    // The strings back the argv pointers, so they must live through the call; argc 3 leaves out
    // the closing null.
    wchar_t* argv[] = {program.data(), link.data(), extra.data(), nullptr};
    return RunSelfUpdateStep(context, 3, argv, fakes.Ops());
  }
};

using Calls = std::vector<std::string>;

// Reading two cases: decision 0, no folder and a launch request download with exitOnFailure,
// extract, check once (0) and run, returning the run status 9; a check answering 1 after
// extraction ends with 13 and no run.
TEST_F(SelfUpdateStepTest, Branches) {
  struct Case {
    const char* name;
    int decision;
    int hasFolder;
    std::vector<int> checks;
    bool launchRequested;
    int extract;
    int runStatus;
    std::optional<int> result;
    Calls calls;
  };
  const Case cases[] = {
      {"not needed", 1, 0, {}, false, 0, 0, std::nullopt, {"own", "find", "decide"}},
      {"any positive decision", 7, 0, {}, false, 0, 0, std::nullopt, {"own", "find", "decide"}},
      {"required, cached and valid",
       0,
       1,
       {0, 0},
       false,
       0,
       42,
       42,
       {"own", "find", "decide", "folder", "check", "check", "run"}},
      {"use cached, valid",
       -1,
       0,
       {0, 0},
       false,
       0,
       3,
       3,
       {"own", "find", "decide", "check", "check", "run"}},
      {"cached launcher cannot start",
       -1,
       0,
       {0, 0},
       false,
       0,
       -2,
       std::nullopt,
       {"own", "find", "decide", "check", "check", "run"}},
      {"required, no folder, no link",
       0,
       0,
       {},
       false,
       0,
       0,
       std::nullopt,
       {"own", "find", "decide", "folder"}},
      {"required, no folder, link",
       0,
       0,
       {0},
       true,
       0,
       9,
       9,
       {"own", "find", "decide", "folder", "download!", "extract", "check", "run"}},
      {"cached invalid, link, extract fails",
       -1,
       0,
       {1},
       true,
       1,
       0,
       std::nullopt,
       {"own", "find", "decide", "check", "download!", "extract"}},
      {"cached invalid, no link",
       -1,
       0,
       {1},
       false,
       0,
       0,
       std::nullopt,
       {"own", "find", "decide", "check"}},
      {"still invalid after extraction",
       0,
       0,
       {1},
       true,
       0,
       0,
       13,
       {"own", "find", "decide", "folder", "download!", "extract", "check"}},
      {"cached valid then invalid",
       -1,
       0,
       {0, 1},
       false,
       0,
       0,
       13,
       {"own", "find", "decide", "check", "check"}},
  };
  // Fresh Fakes and context per case, so the check queue and call log never leak between cases.
  for (const Case& c : cases) {
    Fakes fakes;
    fakes.decision = c.decision;
    fakes.hasFolder = c.hasFolder;
    fakes.checks = c.checks;
    fakes.extract = c.extract;
    fakes.runStatus = c.runStatus;
    LauncherContext context;
    context.launchRequested = c.launchRequested;
    EXPECT_EQ(Run(fakes, context), c.result) << c.name;
    EXPECT_EQ(fakes.calls, c.calls) << c.name;
  }
}

// After a run with cleanup, the cache is cleared as from main; in secure mode 3 with decision 0
// the step ends with 2 and clears nothing; stderr is captured only to keep the output quiet.
TEST_F(SelfUpdateStepTest, CleanupActionClearsCacheOnlyWhenEndingAfterTheUpdate) {
  Fakes ran;
  ran.decision = -1;
  ran.runStatus = 4;
  LauncherContext context;
  context.action = ACTION_CLEANUP;
  EXPECT_EQ(Run(ran, context), 4);
  EXPECT_EQ(ran.calls.back(), "clear!");

  Fakes secure;
  secure.decision = 0;
  LauncherContext secureContext;
  secureContext.action = ACTION_CLEANUP;
  secureContext.secureLaunchMode = 3;
  testing::internal::CaptureStderr();
  EXPECT_EQ(Run(secure, secureContext), 2);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(secure.calls, (Calls{"own", "find", "decide"}));
}

// Even with a launch requested, both decisions end with 2 and print the required version before
// any download.
TEST_F(SelfUpdateStepTest, SecureModeRequiringAnotherVersionEndsWithTwo) {
  for (int decision : {0, -1}) {
    Fakes fakes;
    fakes.decision = decision;
    LauncherContext context;
    context.secureLaunchUrl = true;
    context.launchRequested = true;
    context.requiredLauncherVersion.Parse(L"99.0");
    testing::internal::CaptureStderr();
    EXPECT_EQ(Run(fakes, context), 2);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "\nVelantis Launcher version 99.0 is required.\n\n\n");
    EXPECT_EQ(fakes.calls, (Calls{"own", "find", "decide"}));  // nothing downloaded
  }
}

// The first check passes and the second fails, giving 13 and the check's message in the report.
TEST_F(SelfUpdateStepTest, CachedLauncherFailingItsCheckSaysWhy) {
  Fakes fakes;
  fakes.decision = -1;
  fakes.checks = {0, 1};
  LauncherContext context;
  testing::internal::CaptureStderr();
  EXPECT_EQ(Run(fakes, context), 13);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "\nCache launch failure bad digest.\n\n");
}

// Handover needs both a property of "1" or "2" and a present twin; the twin's status 17 is then
// returned unchanged.
TEST_F(SelfUpdateStepTest, CompatEditionHandsOverToTheTwin) {
  platform::SetEdition(platform::Edition::Compat32);
  struct Case {
    const wchar_t* property;
    bool twinPresent;
    bool handedOver;
  };
  const Case cases[] = {{L"1", true, true},  {L"2", true, true}, {L"1", false, false},
                        {L"0", true, false}, {L"", true, false}, {L"x", true, false}};
  for (const Case& c : cases) {
    Fakes fakes;
    fakes.running32On64 = c.property;
    fakes.twinPresent = c.twinPresent;
    fakes.twinStatus = 17;
    LauncherContext context;
    context.modulePath = L"/opt/Q/QorLauncherL";
    EXPECT_EQ(Run(fakes, context), c.handedOver ? std::optional<int>(17) : std::nullopt)
        << c.property << c.twinPresent;
    if (c.handedOver) {
      EXPECT_EQ(fakes.twinProgram, L"/opt/Q/qorlauncherl64");
      // The link gets a "--" prefix and the argument with a space is quoted.
      EXPECT_EQ(fakes.twinLine, L"--qor12://h/launch?a=1 \"two words\"");
    }
  }
}

// A negative run status gives no result, and the last call is "run": the twin is never launched.
TEST_F(SelfUpdateStepTest, TwinIsNotStartedAfterACachedLauncherFailedToStart) {
  platform::SetEdition(platform::Edition::Compat32);
  Fakes fakes;
  fakes.decision = -1;
  fakes.runStatus = -5;
  fakes.running32On64 = L"1";
  fakes.twinPresent = true;
  LauncherContext context;
  EXPECT_EQ(Run(fakes, context), std::nullopt);
  EXPECT_EQ(fakes.calls.back(), "run");
}

// The Main64 edition ignores the property and the present twin.
TEST_F(SelfUpdateStepTest, MainEditionNeverHandsOver) {
  Fakes fakes;
  fakes.running32On64 = L"1";
  fakes.twinPresent = true;
  LauncherContext context;
  EXPECT_EQ(Run(fakes, context), std::nullopt);
  EXPECT_EQ(fakes.calls, (Calls{"own", "find", "decide"}));
}

TEST(TwinPathTest, BesideTheExecutableWithCaseKept) {
  // The folder keeps its case, while the file name becomes the twin's lower-case name.
  EXPECT_EQ(TwinPath(L"/Opt/Tools/QORLAUNCHERL"), L"/Opt/Tools/qorlauncherl64");
  EXPECT_EQ(TwinPath(L"qorlauncherl"), L"qorlauncherl64");
}

}  // namespace
