// Dispatch and RunAction driven by fake operations: routing, failure texts, prompts and the
// exit code of every action.
#include "launcher/dispatch.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "context/launcher_context.h"
#include "foundation/log_write.h"
#include "launcher/launch_param_error.h"
#include "link/link_masking.h"

namespace {

using Calls = std::vector<std::string>;

// Thrown by the fake exitWithCode in place of ending the process.
struct Exited {
  int code;
};

// Converts the launcher's wide text to UTF-8, so every expectation in this file can be written as
// a plain std::string.
std::string Narrow(const CWString& text) { return WideToUtf8(text); }

// What the fakes saw, in the order they saw it; the console fakes write here.
struct Fakes {
  // Each fake appends its own name here. The tests compare the whole vector, so a call in the
  // wrong order, a missing call and an extra call all fail alike.
  Calls calls;
  std::string out;
  std::string err;
  // Each entry is the level, a colon and the text. For example, level 1 with "prog\n" is stored as
  // "1:prog\n".
  std::vector<std::string> log;

  void Call(const std::string& name) { calls.push_back(name); }

  // The lambdas capture this, so the Fakes object must outlive the returned ops; every test keeps
  // it alive on its own stack across the call.
  ConsoleOps Console() {
    ConsoleOps ops;
    ops.log = [this](int level, const CWString& text) {
      log.push_back(std::to_string(level) + ":" + Narrow(text));
    };
    ops.writeStdout = [this](std::string_view text) { out.append(text); };
    ops.writeStderr = [this](std::string_view text) { err.append(text); };
    // A fixed usage text lets a test match the exact bytes that Dispatch appends to standard error
    // after a command-line error.
    ops.usageText = [] { return std::string("<usage>"); };
    ops.endRun = [this](LauncherContext&) { Call("endRun"); };
    ops.logTrailer = [this] { Call("trailer"); };
    // The call is recorded before the throw, so the exit shows up last in calls. Unwinding out of
    // Dispatch or RunAction stands in for the process ending, and nothing the code would do after
    // its exit can appear in the record.
    ops.exitWithCode = [this](int code) {
      Call("exit " + std::to_string(code));
      throw Exited{code};
    };
    return ops;
  }
};

// The routing fakes with their answers, set per test.
struct RoutingFakes : Fakes {
  int registerResult = 0;
  int verboseResult = 0;
  bool linkAccepted = false;
  // ERROR_NONE lets the parse succeed, so a run goes on to credentials, the launch request and the
  // action; the routing rows set a failing code instead.
  int parseResult = ERROR_NONE;
  int userPrompt = 1;
  int proxyPrompt = 1;
  int dialog = 1;
  int request = 1;
  // This copies context.secureLaunchMode at the moment initFromUrl runs, so a test can tell
  // whether Dispatch set the mode before the link was read or only afterwards.
  int secureModeSeenByInit = 0;

  RoutingOps Routing() {
    RoutingOps ops;
    ops.registerBrowsers = [this] {
      Call("register");
      return registerResult;
    };
    ops.setVerboseLogging = [this](bool enable) {
      Call(enable ? "verbose on" : "verbose off");
      return verboseResult;
    };
    ops.saveAndClearHttpEnvironment = [this] { Call("save"); };
    ops.initFromUrl = [this](LauncherContext& context, const CWString& link) {
      Call("init " + Narrow(link));
      secureModeSeenByInit = context.secureLaunchMode;
      return linkAccepted;
    };
    // Arguments from index 1 on are recorded, each in brackets. An empty argument therefore shows
    // as "[]", and the routing rows can see when an empty first argument was dropped or kept.
    ops.parseCommandLine = [this](LauncherContext&, int argc, wchar_t** argv) {
      std::string seen = "parse";
      for (int i = 1; i < argc; ++i) seen += " [" + Narrow(argv[i]) + "]";
      Call(seen);
      return parseResult;
    };
    ops.promptUserCredentials = [this](LauncherContext&) {
      Call("prompt user");
      return userPrompt;
    };
    ops.promptProxyCredentials = [this](LauncherContext&) {
      Call("prompt proxy");
      return proxyPrompt;
    };
    // The record names the mode and whether a non-null instance was passed, e.g. "dialog server
    // instance" when commandLineMode is off and context.instance is set.
    ops.showCredentialsDialog = [this](const void* instance, bool proxyMode) {
      Call(std::string(proxyMode ? "dialog proxy" : "dialog server") +
           (instance != nullptr ? " instance" : ""));
      return dialog;
    };
    ops.requestLaunch = [this](LauncherContext&) {
      Call("request");
      return request;
    };
    return ops;
  }
};

// The action fakes with their answers, set per test.
struct ActionFakes : Fakes {
  // This is the result code of the server version call. serverVersionText is what the call writes
  // into the answer when one is asked for.
  int serverVersion = 1;
  CWString serverVersionText = L"12.6.0.1";
  CWString cachedVersion;  // what the cache scan finds
  int check = 0;
  CWString checkMessage;
  CWString cacheFolder = L"/c/pkg-cache/";
  CWString exeName = L"qorlauncher64";
  int download = 0;
  int extract = 0;
  int shortcut = 0;
  int chooser = 6;  // printed
  // These are the results of the three secure-extract steps, in their order: load xml, secure
  // extract, validate zip. A nonzero entry is the exit code of that row.
  std::vector<int> secureSteps = {0, 0, 0};

  ActionOps Actions() {
    ActionOps ops;
    ops.startSession = [this](LauncherContext&) { Call("start session"); };
    ops.clearCache = [this](LauncherContext&, bool fromMain) {
      Call(fromMain ? "clear cache main" : "clear cache");
      return 0;
    };
    ops.getServerLauncherVersion = [this](LauncherContext&, CWString* answer) {
      // A null answer means the caller wants the version printed rather than returned. That
      // happens for ACTION_SERVERLAUNCHERVERSION, while the download actions pass a string and
      // read the text back.
      Call(answer != nullptr ? "server version" : "server version printed");
      if (answer != nullptr) *answer = serverVersionText;
      return serverVersion;
    };
    ops.findLatestCachedLauncher = [this](LauncherContext& context) {
      Call("find cached");
      // The version is parsed into the context only when the test gave one. The return is IsEmpty,
      // so true means nothing was found, and the cached-version action then prints "No local cache
      // version available." and exits 2.
      if (!cachedVersion.empty()) context.cachedLauncherVersion.Parse(cachedVersion);
      return context.cachedLauncherVersion.IsEmpty();
    };
    // The version is stored in the context as well as recorded, because getLauncherPackageName
    // reads it back to build the package name.
    ops.setRequiredLauncherVersion = [this](LauncherContext& context, VersionNumber version) {
      Call(std::string("require ") + Narrow(version.GetText()));
      context.requiredLauncherVersion = version;
    };
    ops.checkLauncherPackage = [this](LauncherContext&, CWString& message) {
      Call("check");
      message = checkMessage;
      return check;
    };
    ops.manifestCacheFolder = [this] { return cacheFolder; };
    ops.manifestLaunchExeName = [this] { return exeName; };
    ops.getLauncherPackageName = [](const LauncherContext& context) {
      return CWString(L"qorlauncher-") + context.requiredLauncherVersion.GetText() + L".zip";
    };
    ops.buildLauncherPackageUrl = [](LauncherContext&, const CWString& name) {
      return CWString(L"https://s/packages/launcher/") + name;
    };
    ops.downloadLauncherPackage = [this](LauncherContext&, bool exitOnFailure) {
      Call(exitOnFailure ? "download exit" : "download");
      return download;
    };
    ops.extractLauncherPackage = [this](LauncherContext&) {
      Call("extract");
      return extract;
    };
    ops.selectNode = [this](LauncherContext&, bool fromLaunch) {
      Call(fromLaunch ? "select node launch" : "select node");
      return chooser;
    };
    ops.selectNodeGroup = [this](LauncherContext&, bool fromLaunch) {
      Call(fromLaunch ? "select group launch" : "select group");
      return chooser;
    };
    ops.showJoinList = [this](LauncherContext&) {
      Call("join list");
      return 6;
    };
    ops.showResumeList = [this](LauncherContext&) {
      Call("resume list");
      return 6;
    };
    ops.createShortcutAction = [this](LauncherContext&, CWString& message) {
      Call("shortcut");
      // The action rows expect this message on neither stream, so RunAction does not print it on
      // success or on the refused code.
      message = L"Successfuly created shortcut at /d\n";
      return shortcut;
    };
    // The path is recorded as passed. With installDir "/inst/" and runtime "rt1", the rows expect
    // "/inst/rt1.xml", which is the folder, the name and ".xml" joined with no separator added.
    ops.loadAndValidateRuntimeXml = [this](const CWString& path, CWString& message) {
      Call("load xml " + Narrow(path));
      message = L"xml message";
      return secureSteps[0];
    };
    ops.secureExtract = [this](LauncherContext&, CWString& message) {
      Call("secure extract");
      message = L"extract message";
      return secureSteps[1];
    };
    ops.validateRuntimeZipAndFiles = [this](CWString& message) {
      Call("validate zip");
      message = L"zip message";
      return secureSteps[2];
    };
    return ops;
  }
};

// The result of Dispatch, or the code of an exit that ended the run inside it.
struct Outcome {
  // RunDispatch sets exactly one of the two: result when Dispatch returned, exitCode when the fake
  // exit unwound it.
  std::optional<int> result;
  std::optional<int> exitCode;
  // Defaulted equality compares both optionals, so EXPECT_EQ on an Outcome also fails when a run
  // exited instead of returning, or the other way round.
  bool operator==(const Outcome&) const = default;
};

// Actions not given stay empty: a run that reaches one fails the test.
Outcome RunDispatch(RoutingFakes& fakes, LauncherContext& context, std::vector<std::wstring> args,
                    ActionOps actions = {}) {
  std::vector<wchar_t*> argv;
  // The pointers go into the strings of args, which is held by value, so they stay valid for the
  // whole Dispatch call.
  for (std::wstring& arg : args) argv.push_back(arg.data());
  // The null terminator mirrors a C argv. It is not counted in argc, which is args.size().
  argv.push_back(nullptr);
  try {
    return {Dispatch(static_cast<int>(args.size()), argv.data(), context,
                     DispatchOps{fakes.Console(), fakes.Routing(), std::move(actions)}),
            std::nullopt};
  } catch (const Exited& exited) {
    // The exit unwound Dispatch, so only its code is known.
    return {std::nullopt, exited.code};
  }
}

// This returns the exit code when the action ended the run, and nullopt when RunAction returned
// normally.
std::optional<int> RunActionOf(ActionFakes& fakes, LauncherContext& context) {
  try {
    RunAction(context, fakes.Console(), fakes.Actions());
  } catch (const Exited& exited) {
    return exited.code;
  }
  return std::nullopt;
}

// These are the texts the code writes in place of a secret argument and of a secret link part.
// They are converted once here, so the expected logs do not depend on their value.
const std::string kMask = Narrow(CWString(kMaskedSecret));
const std::string kLinkMask = Narrow(CWString(kMaskedLinkPart));

// Distinct answers tell the branches apart: 5 comes from the register switch, 9 from a verbose
// switch, and 87 from the parse or link branch failing. A switch counts only when it appears
// somewhere inside the first argument, and the register switch wins over the verbose one.
TEST(DispatchTest, Routing) {
  struct Case {
    const char* name;
    std::vector<std::wstring> args;
    int result;
    Calls calls;
  };
  const Case cases[] = {
      {"count 1 reads as an empty first argument",
       {L"prog"},
       87,
       {"save", "parse", "endRun", "trailer"}},
      {"empty first argument before a link is dropped",
       {L"prog", L"", L"qor12://h/launch"},
       87,
       {"save", "init qor12://h/launch", "endRun", "trailer"}},
      {"empty first argument alone stays",
       {L"prog", L""},
       87,
       {"save", "parse []", "endRun", "trailer"}},
      {"empty first argument before another empty one stays",
       {L"prog", L"", L"", L"x"},
       87,
       {"save", "parse [] [] [x]", "endRun", "trailer"}},
      {"register", {L"prog", L"-register"}, 5, {"register", "endRun", "trailer"}},
      {"register inside the first argument",
       {L"prog", L"x-registerx"},
       5,
       {"register", "endRun", "trailer"}},
      {"register wins over verbose",
       {L"prog", L"-startverboselogging-register"},
       5,
       {"register", "endRun", "trailer"}},
      {"start verbose", {L"prog", L"-startverboselogging"}, 9, {"verbose on", "endRun", "trailer"}},
      {"stop verbose",
       {L"prog", L"-stopverboselogging", L"x"},
       9,
       {"verbose off", "endRun", "trailer"}},
      {"a switch as a later argument is a plain argument",
       {L"prog", L"-action", L"-register"},
       87,
       {"save", "parse [-action] [-register]", "endRun", "trailer"}},
      {"a switch inside a link is not a switch",
       {L"prog", L"qor12://h/launch?x=-register"},
       87,
       {"save", "init qor12://h/launch?x=-register", "endRun", "trailer"}},
      {"nor inside an upper-case link",
       {L"prog", L"QorSR12:x-startverboselogging"},
       87,
       {"save", "parse [QorSR12:x-startverboselogging]", "endRun", "trailer"}},
      // Neither is parsed: each is refused as a link of another scheme.
      {"an upper-case prefix is not a link of ours",
       {L"prog", L"QOR12://h/launch"},
       87,
       {"save", "endRun", "trailer"}},
      {"another scheme", {L"prog", L"qor13://h/launch"}, 87, {"save", "endRun", "trailer"}},
      {"a link needs its two slashes",
       {L"prog", L"qor12:/h/launch"},
       87,
       {"save", "parse [qor12:/h/launch]", "endRun", "trailer"}},
  };
  // Each row gets fresh fakes and a fresh context, so no call record or context field carries over
  // from one row to the next.
  for (const Case& c : cases) {
    RoutingFakes fakes;
    fakes.registerResult = 5;
    fakes.verboseResult = 9;
    // A failing parse ends the command-line branch with 87. A link refused by initFromUrl
    // (linkAccepted stays false) also gives 87, so both branches return the same code here and
    // only the calls tell them apart.
    fakes.parseResult = ERROR_ACTION;
    LauncherContext context;
    EXPECT_EQ(RunDispatch(fakes, context, c.args), (Outcome{c.result, std::nullopt})) << c.name;
    // The printed failure is checked elsewhere; here only the order of the operations.
    EXPECT_EQ(fakes.calls, c.calls) << c.name;
  }
}

// A link of the secure scheme must reach initFromUrl with the mode already forced, while the plain
// scheme sees 1. ACTION_VERIFY runs no operation, so the run returns 0.
TEST(DispatchTest, SecureLinkForcesSecureModeBeforeTheParse) {
  const struct {
    const wchar_t* link;
    int mode;
  } cases[] = {{L"qorsr12://h/launch", SECURE_LAUNCH_FORCED}, {L"qor12://h/launch", 1}};
  for (const auto& c : cases) {
    RoutingFakes fakes;
    fakes.linkAccepted = true;
    LauncherContext context;
    context.action = ACTION_VERIFY;
    EXPECT_EQ(RunDispatch(fakes, context, {L"prog", c.link}), (Outcome{0, std::nullopt}));
    EXPECT_EQ(fakes.secureModeSeenByInit, c.mode);
    // A run whose link is accepted and whose action does nothing prints nothing on either stream.
    EXPECT_EQ(fakes.out + fakes.err, "");
  }
}

// In the link branch, every argument up to and including the first verbose switch is logged one
// per line, so the second "-v" and "after" never appear. The value after -password is masked, and
// the link's secret parts are masked unless the switch was -dv.
TEST(DispatchTest, LinkBranchLogsArgumentsUpToTheFirstVerboseSwitch) {
  const std::wstring link = L"qor12://h/l?protocol=S/u/T1/L1/s";
  const std::string masked = "qor12://h/l?protocol=S/u/" + kLinkMask + "/" + kLinkMask + "/s";
  struct Case {
    const wchar_t* verboseSwitch;
    bool debugVerbose;
    std::string launchThis;
  };
  const Case cases[] = {{L"-v", false, masked}, {L"-dv", true, WideToUtf8(link)}};
  for (const Case& c : cases) {
    RoutingFakes fakes;
    fakes.linkAccepted = true;
    LauncherContext context;
    // The level is saved so the test can show that neither switch changes the global log level.
    const int level = g_LogWrite.level;
    EXPECT_EQ(RunDispatch(fakes, context,
                          {L"prog", link, L"-password", L"pw", c.verboseSwitch, L"-v", L"after"}),
              (Outcome{0, std::nullopt}));
    // The last entry is the text that RunActionLogs shows for ACTION_NONE and ACTION_JOIN, since
    // this context's action is left unset.
    const std::vector<std::string> expected = {"1:prog\n",
                                               "1:" + masked + "\n",
                                               "1:-password\n",
                                               "1:" + kMask + "\n",
                                               "1:" + WideToUtf8(c.verboseSwitch) + "\n",
                                               "1:Launch this: " + c.launchThis + "\n",
                                               "1:unknown action or not specified!\n"};
    EXPECT_EQ(fakes.log, expected);
    // Both switches turn verbose on; only -dv also turns debugVerbose on.
    EXPECT_TRUE(context.verbose);
    EXPECT_EQ(context.debugVerbose, c.debugVerbose);
    EXPECT_EQ(g_LogWrite.level, level) << "the log level is left alone";
  }
}

// A refused link is reported between blank lines on standard error, and the same message is logged
// without them. Unless debugVerbose is set, the two token parts become the link mask and the proxy
// password becomes "**".
TEST(DispatchTest, RefusedLinkIsReportedOnStandardErrorMasked) {
  const std::wstring link =
      L"qor12://h/launch?protocol=S/u/TOKEN1/LOGIN1/sid&qor_proxy=http://pu:PW@p:1";
  const std::string masked = "qor12://h/launch?protocol=S/u/" + kLinkMask + "/" + kLinkMask +
                             "/sid&qor_proxy=http://pu:**@p:1";
  for (bool debugVerbose : {false, true}) {
    RoutingFakes fakes;
    LauncherContext context;
    context.debugVerbose = debugVerbose;
    // With linkAccepted left false, initFromUrl refuses the link, and Dispatch returns 87 after
    // the endRun and trailer calls.
    EXPECT_EQ(RunDispatch(fakes, context, {L"prog", link}), (Outcome{87, std::nullopt}));
    const std::string shown = debugVerbose ? WideToUtf8(link) : masked;
    const std::string message =
        "Failed to initialize launch parameters.\n\nArguments incorrect: " + shown + "\n";
    EXPECT_EQ(fakes.err, "\n" + message + "\n");
    EXPECT_EQ(fakes.out, "");
    EXPECT_EQ(fakes.log.back(), "1:" + message);
    EXPECT_EQ(fakes.calls.back(), "trailer");
  }
}

// A failing parse prints the name of its code, and for the three header and key codes a reason
// line, then the usage. The log gets the message and the reason but not the usage. Codes 11, 20
// and -1 print an empty name, and codes 7 and 9 are left out because they lead to the credential
// prompts tested below.
TEST(DispatchTest, CommandLineErrorsPrintTheirNameAndTheUsage) {
  const std::string lineBreak =
      " value holds a control character other than TAB, or bytes that are not UTF-8.\n";
  const struct {
    int code;
    const char* name;
    std::string reason;  // on standard error and in the log
  } cases[] = {{1, "ERROR_URL", ""},
               {2, "ERROR_ACTION", ""},
               {3, "ERROR_PROFILEID", ""},
               {4, "ERROR_TOKEN", ""},
               {5, "ERROR_CURL", ""},
               {6, "ERROR_BASICAUTH_EMPTY", ""},
               {8, "ERROR_SESSIONID", ""},
               {10, "ERROR_PROXYAUTH_EMPTY", ""},
               {11, "", ""},
               {12, "ERROR_PROXYHOST_INVALID", ""},
               {13, "ERROR_LAUNCHERPROXYHOST_INVALID", ""},
               {14, "ERROR_AUTOREGISTER_FULLNAME_EMPTY", ""},
               {15, "ERROR_AUTOREGISTER_EMAIL_EMPTY", ""},
               {16, "ERROR_VERSION_EMPTY", ""},
               {17, "ERROR_KEYAUTH_INVALID", "The -keyauth" + lineBreak},
               {18, "ERROR_HEADERAUTH_INVALID", "The -headerauth" + lineBreak},
               {19, "ERROR_PROXYHEADERAUTH_INVALID", "The -proxyheaderauth" + lineBreak},
               {20, "", ""},
               {-1, "", ""}};
  for (const auto& c : cases) {
    RoutingFakes fakes;
    fakes.parseResult = c.code;
    LauncherContext context;
    // The launch request and the action are set up, so the call record can show that neither runs
    // once the parse has failed.
    context.launchRequested = true;
    context.action = ACTION_LOCALLAUNCHERVERSION;
    EXPECT_EQ(RunDispatch(fakes, context, {L"prog", L"-action", L"x"}),
              (Outcome{87, std::nullopt}));
    // Here the message has a single line break after its first sentence, where the refused-link
    // message has two.
    const std::string message =
        std::string("Failed to initialize launch parameters.\nArguments incorrect: ") + c.name +
        "\n";
    EXPECT_EQ(fakes.out, "") << c.code;
    EXPECT_EQ(fakes.err, message + c.reason + "<usage>") << c.code;
    std::vector<std::string> log = {"1:" + message};
    if (!c.reason.empty()) log.push_back("1:" + c.reason);
    EXPECT_EQ(fakes.log, log);
    EXPECT_EQ(fakes.calls, (Calls{"save", "parse [-action] [x]", "endRun", "trailer"}));
  }
}

TEST(DispatchTest, CredentialPromptsAndTheLaunchRequest) {
  struct Case {
    const char* name;
    int parse;
    bool commandLineMode;
    int answer;  // of the prompt or dialog
    bool launchRequested;
    int request;
    Outcome outcome;
    Calls calls;
  };
  const Calls end = {"endRun", "trailer"};
  // This wraps a row's own calls between the save and parse calls that every row starts with and
  // the endRun and trailer calls it ends with.
  auto with = [&](Calls calls) {
    calls.insert(calls.begin(), {"save", "parse"});
    calls.insert(calls.end(), end.begin(), end.end());
    return calls;
  };
  // Parse code 7 asks for user credentials and 9 for proxy credentials. commandLineMode picks a
  // prompt over a dialog, and only the answer 1 goes on. A missing proxy answer still goes on, a
  // missing user answer returns 2, and a request answer of 0 returns 87 before the session starts.
  const Case cases[] = {
      {"complete, no request", 0, true, 1, false, 1, {0, std::nullopt}, with({"start session"})},
      {"request goes on",
       0,
       true,
       1,
       true,
       1,
       {0, std::nullopt},
       with({"request", "start session"})},
      {"request ends without a session",
       0,
       true,
       1,
       true,
       0,
       {87, std::nullopt},
       with({"request"})},
      {"user prompt answered",
       7,
       true,
       1,
       true,
       1,
       {0, std::nullopt},
       with({"prompt user", "request", "start session"})},
      {"user prompt not answered", 7, true, 2, true, 1, {2, std::nullopt}, with({"prompt user"})},
      {"user prompt failed", 7, true, -1, true, 1, {2, std::nullopt}, with({"prompt user"})},
      {"server dialog confirmed",
       7,
       false,
       1,
       false,
       1,
       {0, std::nullopt},
       with({"dialog server instance", "start session"})},
      {"server dialog cancelled",
       7,
       false,
       2,
       false,
       1,
       {2, std::nullopt},
       with({"dialog server instance"})},
      {"proxy prompt not answered still goes on",
       9,
       true,
       2,
       true,
       1,
       {0, std::nullopt},
       with({"prompt proxy", "request", "start session"})},
      {"proxy dialog",
       9,
       false,
       -1,
       false,
       1,
       {0, std::nullopt},
       with({"dialog proxy instance", "start session"})},
  };
  for (const Case& c : cases) {
    RoutingFakes fakes;
    fakes.parseResult = c.parse;
    // One answer feeds the prompts and the dialog alike; which of them runs depends on the parse
    // code and on commandLineMode.
    fakes.userPrompt = fakes.proxyPrompt = fakes.dialog = c.answer;
    fakes.request = c.request;
    LauncherContext context;
    context.commandLineMode = c.commandLineMode;
    context.launchRequested = c.launchRequested;
    context.action = ACTION_LAUNCH;
    // The context's own address serves only as a non-null instance, which the dialog fake records
    // as " instance".
    context.instance = &context;
    ActionOps actions;
    // Only startSession is given, since ACTION_LAUNCH reaches no other action operation in any of
    // these rows.
    actions.startSession = [&fakes](LauncherContext&) { fakes.Call("start session"); };
    EXPECT_EQ(RunDispatch(fakes, context, {L"prog"}, actions), c.outcome) << c.name;
    EXPECT_EQ(fakes.calls, c.calls) << c.name;
    EXPECT_EQ(fakes.out, "") << c.name;
    // Credentials not given: the run says why; every other row ends without a word of its own.
    const bool refused = c.outcome == Outcome{2, std::nullopt};
    EXPECT_EQ(fakes.err.find("No user name or password given") != std::string::npos, refused)
        << c.name << fakes.err;
    if (!refused) {
      EXPECT_EQ(fakes.err, "") << c.name;
    }
  }
}

// One row per action: the operations it runs, what it prints and the code it exits with.
TEST(DispatchTest, RunActionByAction) {
  // A nullopt exitCode means RunAction returned without ending the run. Every exiting row calls
  // endRun just before its exit and never the trailer.
  struct Case {
    const char* name;
    int action;
    void (*setUp)(ActionFakes&);
    std::optional<int> exitCode;
    std::string out;
    Calls calls;
    std::string err = "";
  };
  // This set-up leaves every fake answer at its default.
  auto none = [](ActionFakes&) {};
  const Case cases[] = {
      {"link launch", ACTION_URL_LAUNCH, none, std::nullopt, "", {"start session"}},
      {"launch", ACTION_LAUNCH, none, std::nullopt, "", {"start session"}},
      {"verify", ACTION_VERIFY, none, std::nullopt, "", {}},
      {"cleanup", ACTION_CLEANUP, none, std::nullopt, "", {"clear cache"}},
      {"cached version, none",
       ACTION_LOCALLAUNCHERVERSION,
       none,
       2,
       "",
       {"find cached", "endRun", "exit 2"},
       "No local cache version available.\n"},
      {"cached version",
       ACTION_LOCALLAUNCHERVERSION,
       [](ActionFakes& f) { f.cachedVersion = L"12.6.0.1"; },
       0,
       "12.6.0.1\n",
       {"find cached", "endRun", "exit 0"}},
      {"server version",
       ACTION_SERVERLAUNCHERVERSION,
       none,
       std::nullopt,
       "",
       {"server version printed"}},
      {"server version not had",
       ACTION_SERVERLAUNCHERVERSION,
       [](ActionFakes& f) { f.serverVersion = 0; },
       2,
       "",
       {"server version printed", "endRun", "exit 2"}},
      {"server version, nothing sent",
       ACTION_SERVERLAUNCHERVERSION,
       [](ActionFakes& f) { f.serverVersion = -1; },
       2,
       "",
       {"server version printed", "endRun", "exit 2"}},
      {"launcher path, no cache",
       ACTION_GETLAUNCHERPATH,
       none,
       2,
       "",
       {"find cached", "endRun", "exit 2"},
       "No local cache version available.\n"},
      {"launcher path, invalid",
       ACTION_GETLAUNCHERPATH,
       [](ActionFakes& f) {
         f.cachedVersion = L"12.6.0.1";
         f.check = 1;
         f.checkMessage = L"digest mismatch\n";
       },
       87,
       "",
       {"find cached", "require 12.6.0.1", "check", "endRun", "exit 87"},
       "Local cache 12.6.0.1 is invalid. digest mismatch\n\n"},
      {"launcher path, valid",
       ACTION_GETLAUNCHERPATH,
       [](ActionFakes& f) { f.cachedVersion = L"12.6.0.1"; },
       0,
       "/c/pkg-cache/qorlauncher64\n",
       {"find cached", "require 12.6.0.1", "check", "endRun", "exit 0"}},
      // A manifest loaded before (its getters answer without a check) is still checked.
      {"launcher path, manifest already loaded",
       ACTION_GETLAUNCHERPATH,
       [](ActionFakes& f) {
         // The printed path is the folder and the exe name joined as they are. "/c/loaded" and
         // "/qorlauncher" give "/c/loaded/qorlauncher", just as "/c/pkg-cache/" and
         // "qorlauncher64" do in the row above.
         f.cachedVersion = L"12.6.0.1";
         f.cacheFolder = L"/c/loaded";
         f.exeName = L"/qorlauncher";
       },
       0,
       "/c/loaded/qorlauncher\n",
       {"find cached", "require 12.6.0.1", "check", "endRun", "exit 0"}},
      {"download URL",
       ACTION_SERVERLAUNCHERDOWNLOADURL,
       none,
       0,
       "https://s/packages/launcher/qorlauncher-12.6.0.1.zip\n",
       {"server version", "require 12.6.0.1", "endRun", "exit 0"}},
      {"download URL without a version",
       ACTION_SERVERLAUNCHERDOWNLOADURL,
       [](ActionFakes& f) { f.serverVersion = -1; },
       2,
       "",
       {"server version", "endRun", "exit 2"}},
      {"download URL, an answer that is not a version",
       ACTION_SERVERLAUNCHERDOWNLOADURL,
       [](ActionFakes& f) { f.serverVersionText = L"<html>"; },
       2,
       "",
       {"server version", "endRun", "exit 2"},
       "\nServer launcher version answer is not a version.\n\n"},
      {"download, an answer that is not a version",
       ACTION_SERVERLAUNCHERDOWNLOAD,
       [](ActionFakes& f) { f.serverVersionText = L"<html>"; },
       2,
       "",
       {"server version", "endRun", "exit 2"},
       "\nServer launcher version answer is not a version.\n\n"},
      {"download",
       ACTION_SERVERLAUNCHERDOWNLOAD,
       none,
       0,
       "Attempting to download version launcher version 12.6.0.1 ...(Success)\n"
       "Extracting contents... (Success)\n",
       {"server version", "require 12.6.0.1", "download", "extract", "endRun", "exit 0"}},
      {"download failed",
       ACTION_SERVERLAUNCHERDOWNLOAD,
       [](ActionFakes& f) { f.download = 7; },
       7,
       "Attempting to download version launcher version 12.6.0.1 ...(Failed)\n",
       {"server version", "require 12.6.0.1", "download", "endRun", "exit 7"}},
      {"extraction failed",
       ACTION_SERVERLAUNCHERDOWNLOAD,
       [](ActionFakes& f) { f.extract = 1; },
       3,
       "Attempting to download version launcher version 12.6.0.1 ...(Success)\n"
       "Extracting contents... (Failed)\n",
       {"server version", "require 12.6.0.1", "download", "extract", "endRun", "exit 3"},
       "\nThe launcher package qorlauncher-12.6.0.1.zip failed its check after unpacking; the "
       "log names the file at fault.\n\n"},
      {"download without a version",
       ACTION_SERVERLAUNCHERDOWNLOAD,
       [](ActionFakes& f) {
         // A failing server call exits 2 without the not-a-version message. That message appears
         // only when the call succeeds but its text does not parse, as in the "<html>" rows.
         f.serverVersion = 0;
         f.serverVersionText = L"fail";
       },
       2,
       "",
       {"server version", "endRun", "exit 2"}},
      {"select node", ACTION_SELECTNODE, none, std::nullopt, "", {"select node"}},
      {"select node group", ACTION_SELECTNODEGROUP, none, std::nullopt, "", {"select group"}},
      // The list's own failure text is the chooser's to print.
      {"select node, no list",
       ACTION_SELECTNODE,
       [](ActionFakes& f) { f.chooser = 7; },
       87,
       "",
       {"select node", "endRun", "exit 87"}},
      {"select node group, no list",
       ACTION_SELECTNODEGROUP,
       [](ActionFakes& f) { f.chooser = 7; },
       87,
       "",
       {"select group", "endRun", "exit 87"}},
      {"join list", ACTION_JOIN_LIST, none, std::nullopt, "", {"join list"}},
      {"resume list", ACTION_RESUME_LIST, none, std::nullopt, "", {"resume list"}},
      {"launch not selected", ACTION_LAUNCH_NOT_SELECTED, none, 0, "", {"endRun", "exit 0"}},
      {"join not selected", ACTION_JOIN_NOT_SELECTED, none, 0, "", {"endRun", "exit 0"}},
      {"resume not selected", ACTION_RESUME_NOT_SELECTED, none, 0, "", {"endRun", "exit 0"}},
      {"node group not selected", ACTION_NODEGROUP_NOT_SELECTED, none, 0, "", {"endRun", "exit 0"}},
      {"shortcut", ACTION_CREATESHORTCUT, none, 0, "", {"shortcut", "endRun", "exit 0"}},
      {"shortcut refused",
       ACTION_CREATESHORTCUT,
       [](ActionFakes& f) { f.shortcut = 161; },
       161,
       "",
       {"shortcut", "endRun", "exit 161"}},
      {"secure extract",
       ACTION_SECUREEXTRACT,
       none,
       0,
       "",
       {"load xml /inst/rt1.xml", "secure extract", "validate zip", "endRun", "exit 0"}},
      {"secure extract, manifest missing",
       ACTION_SECUREEXTRACT,
       [](ActionFakes& f) {
         // A failing first step exits with its own code, 2, and prints its message after a blank
         // line. The later steps never run.
         f.secureSteps = {2, 0, 0};
       },
       2,
       "",
       {"load xml /inst/rt1.xml", "endRun", "exit 2"},
       "\nxml message\n"},
      {"secure extract, empty archive",
       ACTION_SECUREEXTRACT,
       [](ActionFakes& f) {
         // Negative codes pass through unchanged: -100 from the extract step becomes the exit
         // code, and the validation step is skipped.
         f.secureSteps = {0, -100, 0};
       },
       -100,
       "",
       {"load xml /inst/rt1.xml", "secure extract", "endRun", "exit -100"},
       "\nextract message\n"},
      {"secure extract, files invalid",
       ACTION_SECUREEXTRACT,
       [](ActionFakes& f) {
         // Only the third step fails, so all three run, and the exit code is the 13 it returned.
         f.secureSteps = {0, 0, 13};
       },
       13,
       "",
       {"load xml /inst/rt1.xml", "secure extract", "validate zip", "endRun", "exit 13"},
       "\nzip message\n"},
      {"none", ACTION_NONE, none, std::nullopt, "", {}},
      {"resume", ACTION_RESUME, none, std::nullopt, "", {}},
      {"join", ACTION_JOIN, none, std::nullopt, "", {}},
      {"secure launch", ACTION_SECLAUNCH, none, std::nullopt, "", {}},
      {"unknown value", 99, none, std::nullopt, "", {}},
  };
  for (const Case& c : cases) {
    ActionFakes fakes;
    c.setUp(fakes);
    LauncherContext context;
    context.action = c.action;
    // Every row runs with secure mode forced, which is the mode the secure-extract rows run under.
    // installDir and runtime give the xml path "/inst/rt1.xml".
    context.secureLaunchMode = SECURE_LAUNCH_FORCED;
    context.installDir = L"/inst/";
    context.runtime = L"rt1";
    // A row whose action is never reached by any fake must show no call, no output and no exit, as
    // the "none", "resume", "join", "secure launch" and unknown-value rows do.
    EXPECT_EQ(RunActionOf(fakes, context), c.exitCode) << c.name;
    EXPECT_EQ(fakes.out, c.out) << c.name;
    EXPECT_EQ(fakes.err, c.err) << c.name;
    EXPECT_EQ(fakes.calls, c.calls) << c.name;
  }
}

TEST(DispatchTest, RunActionLogs) {
  const struct {
    int action;
    std::vector<int> secureSteps;
    std::vector<std::string> log;
  } cases[] = {
      {ACTION_NONE, {}, {"1:unknown action or not specified!\n"}},
      {ACTION_SERVERLAUNCHERDOWNLOADURL,
       {},
       {"1:Server launcher version answer is not a version.\n"}},
      {ACTION_JOIN, {}, {"1:unknown action or not specified!\n"}},
      {ACTION_LOCALLAUNCHERVERSION, {}, {"1:No local cache version available.\n"}},
      {ACTION_SECUREEXTRACT, {0, 0, 0}, {"1:Secure Extract acting on /inst/rt1.xml\n"}},
      {ACTION_SECUREEXTRACT,
       {0, -100, 0},
       {"1:Secure Extract acting on /inst/rt1.xml\n", "1:extract message\n"}},
  };
  for (const auto& c : cases) {
    ActionFakes fakes;
    // An empty vector in a row keeps the default of three successes.
    if (!c.secureSteps.empty()) fakes.secureSteps = c.secureSteps;
    // The same text goes to every row; the download-URL row uses it to log the not-a-version
    // message, and the other rows never ask for a server version.
    fakes.serverVersionText = L"<html>";
    LauncherContext context;
    context.action = c.action;
    context.secureLaunchMode = SECURE_LAUNCH_FORCED;
    context.installDir = L"/inst/";
    context.runtime = L"rt1";
    // The exit code is ignored here; only the log is compared.
    RunActionOf(fakes, context);
    EXPECT_EQ(fakes.log, c.log) << c.action;
  }
}

// The action exits 0 from inside Dispatch. The outcome therefore carries only an exit code, and
// endRun appears once, with no trailer after it.
TEST(DispatchTest, ActionExitInsideDispatchSkipsItsOwnEnd) {
  // The real exit does EndRun and the trailer itself.
  RoutingFakes fakes;
  fakes.linkAccepted = true;
  LauncherContext context;
  context.action = ACTION_LAUNCH_NOT_SELECTED;
  EXPECT_EQ(RunDispatch(fakes, context, {L"prog", L"qor12://h/launch"}),
            (Outcome{std::nullopt, 0}));
  EXPECT_EQ(fakes.calls, (Calls{"save", "init qor12://h/launch", "endRun", "exit 0"}));
}

// A runtime name that climbs out of the folder, holds a backslash or is absolute is refused with
// 87 before the xml is loaded. Control characters in the shown name are written as escapes, so the
// refusal stays on one line. For example, a newline is shown as \x0A and an escape character as
// \x1B.
TEST(DispatchTest, SecureExtractRefusesRuntimeNamesOutsideTheFolder) {
  struct Case {
    const wchar_t* runtime;
    const char* shown;
  };
  const Case cases[] = {
      {L"../x", "../x"},
      {L"a\\b", "a\\b"},
      {L"/etc/rt", "/etc/rt"},
      {L"../\n[00000001::x] Complete\x1b]0;t\x07", "../\\x0A[00000001::x] Complete\\x1B]0;t\\x07"}};
  for (const Case& c : cases) {
    ActionFakes fakes;
    LauncherContext context;
    context.action = ACTION_SECUREEXTRACT;
    context.secureLaunchMode = SECURE_LAUNCH_FORCED;
    context.installDir = L"/inst/";
    context.runtime = c.runtime;
    const std::string refusal = std::string("Invalid runtime name: ") + c.shown + "\n";
    EXPECT_EQ(RunActionOf(fakes, context), 87);
    EXPECT_EQ(fakes.err, refusal);
    EXPECT_EQ(fakes.log, (std::vector<std::string>{"1:" + refusal}));
    // The refusal comes before any secure-extract step, so the only calls are endRun and the exit.
    EXPECT_EQ(fakes.calls, (Calls{"endRun", "exit 87"}));
  }
}

}  // namespace
