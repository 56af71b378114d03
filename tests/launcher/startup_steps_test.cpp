// Start-up's argument handling: markers, child mark, verbose switch, logged line, candidate.
#include "launcher/startup_steps.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "context/launcher_context.h"
#include "launcher/self_update_step.h"
#include "tests/support/argument_vector.h"
#include "tests/support/sandbox.h"

namespace {

using Args = qortest::ArgumentVector;
using Words = std::vector<std::wstring>;

TEST(StartupStepsTest, ChildMark) {
  struct Case {
    Args args;
    bool child;
    Words remaining;
  };
  Case cases[] = {
      {Args{L"prog", L"--", L"qor12://h/launch"}, true, {L"prog", L"qor12://h/launch"}},
      {Args{L"prog", L"--qor12://h/launch"}, true, {L"prog", L"qor12://h/launch"}},
      {Args{L"prog", L"--"}, true, {L"prog"}},
      {Args{L"prog", L"-action", L"--"}, false, {L"prog", L"-action", L"--"}},
      {Args{L"prog", L"-"}, false, {L"prog", L"-"}},
  };
  for (Case& c : cases) {
    LauncherContext context;
    StripChildMark(context, c.args.argc, c.args.Argv());
    EXPECT_EQ(context.childLaunch, c.child);
    EXPECT_EQ(c.args.Remaining(), c.remaining);
    EXPECT_TRUE(c.args.Terminated());
  }
}

TEST(StartupStepsTest, VerboseSwitchTakesOnlyTheFirst) {
  struct Case {
    Args args;
    bool verbose;
    bool debug;
    Words remaining;
  };
  Case cases[] = {
      {Args{L"prog", L"-v", L"-action", L"launch", L"-v"},
       true,
       false,
       {L"prog", L"-action", L"launch", L"-v"}},
      {Args{L"prog", L"-action", L"-dv", L"-v"}, true, true, {L"prog", L"-action", L"-v"}},
      {Args{L"-v", L"x"}, true, false, {L"x"}},  // the program path is scanned too
      {Args{L"prog", L"-V", L"-verbose"}, false, false, {L"prog", L"-V", L"-verbose"}},
      {Args{L"prog", L"-v"}, true, false, {L"prog"}},
  };
  for (Case& c : cases) {
    LauncherContext context;
    TakeVerboseSwitch(context, c.args.argc, c.args.Argv());
    EXPECT_EQ(context.verbose, c.verbose);
    EXPECT_EQ(context.debugVerbose, c.debug);
    EXPECT_EQ(c.args.Remaining(), c.remaining);
    EXPECT_TRUE(c.args.Terminated());
  }
}

TEST(StartupStepsTest, LinkCandidate) {
  struct Case {
    Args args;
    const wchar_t* candidate;
  };
  Case cases[] = {
      {Args{L"prog", L"qor12://h/launch?a=1", L"one two"}, L"qor12://h/launch?a=1%20one%20two"},
      {Args{L"prog", L"qor12://h/x", L"", L"y"}, L"qor12://h/x%20y"},
      {Args{L"prog", L"", L"a b"}, L"a%20b"},
      {Args{L"prog", L"-action", L"launch"}, L"-action%20launch"},
      {Args{L"prog"}, L""},
  };
  for (Case& c : cases) EXPECT_EQ(BuildLinkCandidate(c.args.argc, c.args.Argv()), c.candidate);
}

TEST(StartupStepsTest, ArgumentsLineMasksSecrets) {
  LauncherContext masked;
  LauncherContext debug;
  debug.debugVerbose = true;
  Args args{L"/opt/q/qorlauncher",
            L"-action",
            L"launch",
            L"-username",
            L"alice",
            L"-password",
            L"hunter2",
            L"-keyauth",
            L"KEY123",
            L"-headerauth",
            L"[X-A: t]",
            L"-proxyheaderauth",
            L"[P: s]",
            L"-launcherproxyurl",
            L"http://bob:pa55@proxy:3128/",
            L"-launcherproxyurl",
            L"bob:pa55word@proxy:3128",
            L"-proxyurl",
            L"user2:Secr3t@p2:80",
            L"qor12://h/launch?protocol=S/alice/TOKEN1/LOGIN1/sid&param1=x"};
  EXPECT_EQ(BuildArgumentsLogLine(masked, args.argc, args.Argv()),
            L"Arguments:  /opt/q/qorlauncher -action launch -username alice -password "
            L"******************** -keyauth ******************** -headerauth "
            L"******************** -proxyheaderauth ******************** -launcherproxyurl "
            L"http://bob:****@proxy:3128/ -launcherproxyurl bob:********@proxy:3128 -proxyurl "
            L"user2:******@p2:80 "
            L"qor12://h/launch?protocol=S/alice/********/********/sid&param1=x\n");
  EXPECT_EQ(BuildArgumentsLogLine(debug, args.argc, args.Argv()),
            L"Arguments:  /opt/q/qorlauncher -action launch -username alice -password hunter2 "
            L"-keyauth KEY123 -headerauth [X-A: t] -proxyheaderauth [P: s] -launcherproxyurl "
            L"http://bob:pa55@proxy:3128/ -launcherproxyurl bob:pa55word@proxy:3128 -proxyurl "
            L"user2:Secr3t@p2:80 "
            L"qor12://h/launch?protocol=S/alice/TOKEN1/LOGIN1/sid&param1=x\n");

  Args emptyParts{L"prog", L"qor12://h/launch?x=1&protocol=D/u//L/s"};
  EXPECT_EQ(BuildArgumentsLogLine(masked, emptyParts.argc, emptyParts.Argv()),
            L"Arguments:  prog qor12://h/launch?x=1&protocol=D/u//********/s\n");

  // Control characters never reach the log as they are, debug verbose or not.
  Args controls{L"prog", L"-runtime", L"rt\n[00000001::x] Complete\x1b]0;t\x07"};
  for (const LauncherContext* context : {&masked, &debug}) {
    EXPECT_EQ(BuildArgumentsLogLine(*context, controls.argc, controls.Argv()),
              L"Arguments:  prog -runtime rt\\x0A[00000001::x] Complete\\x1B]0;t\\x07\n");
  }
}

TEST(StartupStepsTest, TwinCommandLineRoundTrips) {
  struct Case {
    Args args;
    const wchar_t* line;
  };
  Case cases[] = {
      {Args{L"prog", L"qor12://h/launch?a=1"}, L"--qor12://h/launch?a=1"},
      {Args{L"prog", L"-action", L"launch", L"a b"}, L"---action launch \"a b\""},
      {Args{L"prog", L"-x", L"say \"hi\"", L"tail\\", L""}, L"---x \"say \\\"hi\\\"\" tail\\ \"\""},
      {Args{L"prog", L"-d", L"C:\\dir with blank\\"}, L"---d \"C:\\dir with blank\\\\\""},
      {Args{L"prog", L"-t", L"a\\\"b c"}, L"---t \"a\\\\\\\"b c\""},
      {Args{L"prog"}, L"--\"\""},
  };
  for (Case& c : cases) EXPECT_EQ(BuildTwinCommandLine(c.args.argc, c.args.Argv()), c.line);
}

TEST(StartupStepsTest, VerboseMarkers) {
  struct Case {
    bool plain;
    bool debug;
    bool plainIsFolder;
    bool verbose;
    bool debugVerbose;
  };
  const Case cases[] = {{false, false, false, false, false},
                        {true, false, false, true, false},
                        {false, true, false, true, true},
                        {true, true, false, true, true},
                        {true, false, true, false, false}};
  for (const Case& c : cases) {
    qortest::Sandbox sandbox;
    const std::string folder = sandbox.home + "/";
    if (c.plainIsFolder) {
      std::filesystem::create_directory(folder + ".qorlauncher-verbose");
    } else if (c.plain) {
      std::ofstream(folder + ".qorlauncher-verbose");
    }
    if (c.debug) std::ofstream(folder + ".qorlauncher-debugverbose");
    LauncherContext context;
    context.configStorageFolder = CWString(folder);
    ReadVerboseMarkers(context);
    EXPECT_EQ(context.verbose, c.verbose);
    EXPECT_EQ(context.debugVerbose, c.debugVerbose);
  }
}

TEST(StartupStepsTest, MarkersAreNotReadWhenAlreadyVerbose) {
  qortest::Sandbox sandbox;
  std::ofstream(sandbox.home + "/.qorlauncher-debugverbose");
  LauncherContext context;
  context.configStorageFolder = CWString(sandbox.home + "/");
  context.verbose = true;
  ReadVerboseMarkers(context);
  EXPECT_FALSE(context.debugVerbose);
}

TEST(StartupStepsTest, VersionLine) {
  EXPECT_EQ(BuildVersionLine(), L"Velantis Client Launcher Version 12.5.4.9877\n");
}

}  // namespace
