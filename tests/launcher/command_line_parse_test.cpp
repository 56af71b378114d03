// The full parse of a command line: results and actions, the server address, the options of
// each action, the two proxies, auto-registration and the choice of authentication.
#include "launcher/command_line_parse.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "context/launcher_context.h"
#include "platform/process.h"
#include "tests/support/argument_vector.h"
#include "tests/support/launcher_settings.h"
#include "tests/support/log_capture.h"

#if defined(QOR_TEST_HOOKS)
namespace {

using testing::HasSubstr;
using testing::Not;
using Words = std::vector<std::wstring>;

// A context that ends its run (the HTTP library's global state) when it goes.
struct EndingContext {
  // Ends the run when each case's holder goes out of scope, so every loop pass starts from a fresh
  // context. The body runs before the member below is destroyed, so EndRun still sees a live
  // context.
  ~EndingContext() { context.EndRun(); }
  // Tests bind a reference to this member and hand it to Parse; it lives exactly as long as its
  // holder.
  LauncherContext context;
};

// Returns nullopt for an unset variable and the text for a set one, even an empty one, so the
// environment checks below can tell "never written" apart from "written empty".
std::optional<std::string> Env(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::nullopt : std::optional<std::string>(value);
}

// Each test gets its own settings sandbox (hives), a log written into that sandbox's tmp folder,
// and an environment handle. hives is declared before log, and members are built in declaration
// order, so hives.sandbox.tmp already exists when log is constructed.
class ParseTest : public testing::Test {
 protected:
  // The parse writes these two variables. They are cleared first so values inherited from the
  // outer environment cannot reach the Env() checks, which expect nullopt whenever the option is
  // absent or empty.
  void SetUp() override { env.Unset("QOR_PROXY").Unset("QOR_PROXY_HEADERAUTH"); }

  // Parses `words` as decoded from the arguments' bytes, which the entry keeps: their UTF-8
  // form, or `lastBytes` in place of the last word's.
  int Parse(LauncherContext& context, const Words& words, const char* lastBytes = nullptr) {
    // The program name is argument zero, so the words under test start at index one, as they would
    // on a real command line.
    Words all = {L"qorlauncher"};
    all.insert(all.end(), words.begin(), words.end());
    std::vector<std::string> bytes;
    for (const std::wstring& word : all) bytes.push_back(WideToUtf8(word));
    if (lastBytes != nullptr) bytes.back() = lastBytes;
    // These are pointers into bytes. They stay valid only because bytes is fully built before this
    // loop and is not changed afterwards.
    std::vector<const char*> kept;
    for (const std::string& word : bytes) kept.push_back(word.c_str());
    platform::KeepArgumentBytes(static_cast<int>(kept.size()), kept.data());
    // Builds argc/argv from the wide words, so ParseCommandLine gets the decoded words here and
    // the raw bytes through KeepArgumentBytes above.
    qortest::ArgumentVector args(all);
    // Returns the parse's code, ERROR_NONE (0) or one of the ERROR_* values the cases expect.
    return ParseCommandLine(context, args.argc, args.Argv());
  }

  qortest::LauncherSettings hives;
  qortest::LogCapture log{hives.sandbox.tmp + "/log"};
  qortest::ScopedEnv env;
};

// Words of a shown case for failure messages.
CAString Shown(const Words& words) {
  // Joins the words with a space after each, then narrows them for gtest messages. For example,
  // {L"-action", L"verify"} becomes "-action verify ".
  CWString text;
  for (const std::wstring& word : words) text += word + L" ";
  return CAString(text);
}

// Each line is parsed twice, once with launchRequested false and once with it true, so the cases
// show whether the parse sets, clears or leaves the launch flag. The action starts as
// ACTION_CLEANUP, so an expected ACTION_NONE shows the parse reset it.
TEST_F(ParseTest, ResultAndActionOfEachLine) {
  // kSet expects true after the parse, kCleared expects false, and kKept expects whatever
  // launchRequested held before.
  enum class Launch { kSet, kCleared, kKept };
  // A user name with a password; appended where the case would otherwise stop with
  // ERROR_CREDENTIALS_NEEDED.
  const Words user = {L"-username", L"u", L"-password", L"w"};
  // Takes words by value and returns the copy with more appended, so the cases can share the same
  // tail.
  auto with = [](Words words, const Words& more) {
    words.insert(words.end(), more.begin(), more.end());
    return words;
  };
  const struct {
    Words args;
    int result;
    int action;
    Launch launch;
  } cases[] = {
      {{L"-url", L"https://h"}, ERROR_ACTION, ACTION_NONE, Launch::kKept},
      {{L"-action", L"selectnode", L"-url", L"https://h"},
       ERROR_ACTION,
       ACTION_NONE,
       Launch::kKept},
      {{L"-action", L"Launch", L"-profileid", L"p"}, ERROR_ACTION, ACTION_NONE, Launch::kKept},
      {{L"-action", L"launch", L"-url", L"https://h"},
       ERROR_PROFILEID,
       ACTION_LAUNCH,
       Launch::kSet},
      {{L"-action", L"launch", L"-profileid", L"", L"-url", L"https://h"},
       ERROR_PROFILEID,
       ACTION_LAUNCH,
       Launch::kSet},
      {{L"-action", L"launch", L"-profileid", L"p"}, ERROR_URL, ACTION_LAUNCH, Launch::kSet},
      {with({L"-action", L"launch", L"-profileid", L"p", L"-url", L"https://h"}, user), ERROR_NONE,
       ACTION_LAUNCH, Launch::kSet},
      {with({L"-action", L"seclaunch", L"-profileid", L"p", L"-url", L"https://h"}, user),
       ERROR_NONE, ACTION_LAUNCH, Launch::kSet},
      {with({L"-action", L"resume", L"-url", L"https://h"}, user), ERROR_NONE, ACTION_RESUME,
       Launch::kSet},
      {{L"-action", L"join", L"-url", L"https://h", L"-keyauth", L"k"},
       ERROR_NONE,
       ACTION_JOIN,
       Launch::kSet},
      {{L"-action", L"cleanup"}, ERROR_NONE, ACTION_CLEANUP, Launch::kKept},
      {{L"-action", L"verify", L"-url", L"https://h", L"-keyauth", L"k"},
       ERROR_NONE,
       ACTION_VERIFY,
       Launch::kKept},
      {{L"-action", L"verify"}, ERROR_URL, ACTION_VERIFY, Launch::kKept},
      {{L"-action", L"locallauncherversion", L"-url", L"https://h"},
       ERROR_NONE,
       ACTION_LOCALLAUNCHERVERSION,
       Launch::kCleared},
      {{L"-action", L"launcherversion"}, ERROR_NONE, ACTION_LOCALLAUNCHERVERSION, Launch::kCleared},
      {{L"-action", L"cachedversion", L"-url", L"https://h"},
       ERROR_NONE,
       ACTION_SERVERLAUNCHERVERSION,
       Launch::kCleared},
      {{L"-action", L"launcherversion", L"-url"},
       ERROR_NONE,
       ACTION_SERVERLAUNCHERVERSION,
       Launch::kCleared},
      {{L"-action", L"serverlauncherversion"},
       ERROR_URL,
       ACTION_SERVERLAUNCHERVERSION,
       Launch::kCleared},
      {{L"-action", L"getlauncherpath"}, ERROR_NONE, ACTION_GETLAUNCHERPATH, Launch::kCleared},
      {{L"-action", L"serverlauncherdownloadurl", L"-url", L"https://h"},
       ERROR_NONE,
       ACTION_SERVERLAUNCHERDOWNLOADURL,
       Launch::kCleared},
      {{L"-action", L"serverlauncherdownloadurl", L"-get", L"-url", L"https://h"},
       ERROR_NONE,
       ACTION_SERVERLAUNCHERDOWNLOAD,
       Launch::kCleared},
      {{L"-action", L"createshortcut"}, ERROR_NONE, ACTION_CREATESHORTCUT, Launch::kKept},
      {{L"-action", L"secureextract"}, ERROR_VERSION_EMPTY, ACTION_SECUREEXTRACT, Launch::kKept},
      {{L"-action", L"secureextract", L"-runtime", L"rt"},
       ERROR_NONE,
       ACTION_SECUREEXTRACT,
       Launch::kKept},
      // An empty action word goes on without an action.
      {{L"-action"}, ERROR_URL, ACTION_NONE, Launch::kKept},
      {with({L"-url", L"https://h"}, with(user, {L"-action"})), ERROR_NONE, ACTION_NONE,
       Launch::kKept},
      {{L"-action", L"verify", L"-url", L"https://h", L"-proxyurl", L"HTTP://"},
       ERROR_PROXYHOST_INVALID,
       ACTION_VERIFY,
       Launch::kKept},
      {{L"-action", L"verify", L"-url", L"https://h", L"-proxyurl", L"https://"},
       ERROR_PROXYHOST_INVALID,
       ACTION_VERIFY,
       Launch::kKept},
      {{L"-action", L"verify", L"-url", L"https://h", L"-launcherproxyurl", L"socks5://:80"},
       ERROR_LAUNCHERPROXYHOST_INVALID,
       ACTION_VERIFY,
       Launch::kKept},
      {{L"-action", L"verify", L"-url", L"https://h", L"-autoregister", L"-fullname", L"A"},
       ERROR_AUTOREGISTER_EMAIL_EMPTY,
       ACTION_VERIFY,
       Launch::kKept},
      {{L"-action", L"verify", L"-url", L"https://h", L"-autoregister", L"-email", L"e"},
       ERROR_AUTOREGISTER_FULLNAME_EMPTY,
       ACTION_VERIFY,
       Launch::kKept},
      {with({L"-action", L"verify", L"-url", L"https://h", L"-autoregister"}, user), ERROR_NONE,
       ACTION_VERIFY, Launch::kKept},
      // Without -autoregister the names are not looked at.
      {with({L"-action", L"verify", L"-url", L"https://h", L"-fullname", L"A"}, user), ERROR_NONE,
       ACTION_VERIFY, Launch::kKept},
      {{L"-action", L"createshortcut", L"-autoregister", L"-fullname", L"A"},
       ERROR_NONE,
       ACTION_CREATESHORTCUT,
       Launch::kKept},
      {{L"-action", L"serverlauncherversion", L"-url", L"h", L"-autoregister", L"-email", L"e"},
       ERROR_NONE,
       ACTION_SERVERLAUNCHERVERSION,
       Launch::kCleared},
      {{L"-action", L"verify", L"-url", L"https://h", L"-username", L"u"},
       ERROR_CREDENTIALS_NEEDED,
       ACTION_VERIFY,
       Launch::kKept},
      {{L"-action", L"verify", L"-url", L"https://h", L"-keyauth"},
       ERROR_NONE,
       ACTION_VERIFY,
       Launch::kKept},
  };
  // For every case and both starting flags, a fresh context is built and ended in turn.
  for (const auto& c : cases) {
    for (const bool before : {false, true}) {
      EndingContext run;
      LauncherContext& context = run.context;
      context.action = ACTION_CLEANUP;
      context.launchRequested = before;
      EXPECT_EQ(Parse(context, c.args), c.result) << Shown(c.args);
      EXPECT_EQ(context.action, c.action) << Shown(c.args);
      // The expected flag is traced from the table. kKept with before=true expects true, while
      // kCleared (for example, launcherversion) expects false even when before is true.
      const bool launch = c.launch == Launch::kSet || (c.launch == Launch::kKept && before);
      EXPECT_EQ(context.launchRequested, launch) << Shown(c.args) << before;
      EXPECT_EQ(context.commandLineMode, c.result != ERROR_ACTION || c.args[0] == L"-action")
          << Shown(c.args);
      // Forced secure mode is expected only for a "seclaunch" word or a secureextract that parsed
      // cleanly. secureextract without -runtime returns ERROR_VERSION_EMPTY and expects
      // SECURE_LAUNCH_OFF.
      const bool secure = std::find(c.args.begin(), c.args.end(), L"seclaunch") != c.args.end() ||
                          (c.action == ACTION_SECUREEXTRACT && c.result == ERROR_NONE);
      EXPECT_EQ(context.secureLaunchMode, secure ? SECURE_LAUNCH_FORCED : SECURE_LAUNCH_OFF)
          << Shown(c.args);
    }
  }
}

// The default port comes only from an exact lowercase "https" (443); anything else gets 80. A port
// of 0, a negative port or a non-number falls back to that default. The mode letter is "s" for
// https in any case.
TEST_F(ParseTest, ServerAddressAndDefaultPort) {
  const struct {
    const wchar_t* url;
    const wchar_t* scheme;
    const wchar_t* host;
    const wchar_t* port;
    const wchar_t* mode;
  } cases[] = {
      {L"https://h", L"https", L"h", L"443", L"s"},
      {L"http://h:81", L"http", L"h", L"81", L"h"},
      {L"http://h", L"http", L"h", L"80", L"h"},
      // The mode ignores case, the default port does not.
      {L"HTTPS://h", L"HTTPS", L"h", L"80", L"s"},
      {L"https://h:0", L"https", L"h", L"443", L"s"},
      {L"https://h:-5", L"https", L"h", L"443", L"s"},
      {L"http://h:x", L"http", L"h", L"80", L"h"},
  };
  for (const auto& c : cases) {
    EndingContext run;
    LauncherContext& context = run.context;
    // -keyauth k satisfies authentication, so the result is 0 and only the address fields are
    // under test.
    ASSERT_EQ(Parse(context, {L"-action", L"verify", L"-url", c.url, L"-keyauth", L"k"}), 0);
    EXPECT_EQ(context.serverUrl, c.url);
    EXPECT_EQ(context.serverScheme, c.scheme) << c.url;
    EXPECT_EQ(context.serverHost, c.host) << c.url;
    EXPECT_EQ(context.serverPort, c.port) << c.url;
    EXPECT_EQ(context.connectionMode, c.mode) << c.url;
  }

  // An empty value sets nothing and the parse goes on.
  EndingContext run;
  // A preset URL with an empty -url value: serverUrl stays "kept", and serverPort stays empty
  // because no default is derived without a scheme.
  run.context.serverUrl = L"kept";
  EXPECT_EQ(Parse(run.context, {L"-action", L"verify", L"-url", L"", L"-keyauth", L"k"}), 0);
  EXPECT_EQ(run.context.serverUrl, L"kept");
  EXPECT_EQ(run.context.serverPort, L"");
}

// Launch options land in the context. A non-ASCII profile id survives intact, and an empty
// -selectednodeid leaves the preset "kept". With both -reuseid and -sessionid on a launch,
// sessionId takes the reuse id "r".
TEST_F(ParseTest, LaunchOptionsAndTheSettingsLog) {
  EndingContext run;
  LauncherContext& context = run.context;
  context.selectedNodeId = L"kept";
  // Drops earlier output, so the next Take holds only this parse's lines.
  log.Take();
  ASSERT_EQ(
      Parse(context, {L"-action", L"launch", L"-profileid", L"p\u00e9", L"-url", L"https://h",
                      L"-commandmacro", L"a=b c", L"-selectednodeid", L"", L"-selectednodegroupid",
                      L"g", L"-reuseid", L"r", L"-sessionid", L"s", L"-keyauth", L"k"}),
      0);
  EXPECT_EQ(context.profileId, L"p\u00e9");
  EXPECT_EQ(context.commandMacro, L"a=b c");
  EXPECT_EQ(context.selectedNodeId, L"kept");
  EXPECT_EQ(context.selectedNodeGroupId, L"g");
  EXPECT_EQ(context.sessionId, L"r");
  EXPECT_TRUE(context.launchRequested);
  EXPECT_THAT(log.Take(), HasSubstr(L"https coercion disabled.\n"));

  // For resume, the same two options give sessionId the session id "s" rather than the reuse id.
  EndingContext resume;
  ASSERT_EQ(Parse(resume.context, {L"-action", L"resume", L"-url", L"https://h", L"-sessionid",
                                   L"s", L"-reuseid", L"r", L"-keyauth", L"k"}),
            0);
  EXPECT_EQ(resume.context.sessionId, L"s");

  // Actions without a server request log no settings.
  log.Take();
  // Cleanup, version and shortcut actions make no server request, and none of them logs the
  // coercion setting.
  for (const Words& args : {Words{L"-action", L"cleanup"}, Words{L"-action", L"launcherversion"},
                            Words{L"-action", L"createshortcut"}}) {
    EndingContext quiet;
    Parse(quiet.context, args);
    EXPECT_THAT(log.Take(), Not(HasSubstr(L"https coercion"))) << Shown(args);
  }
}

// For createshortcut, the preset shortcutArguments "-web" gains the node and macro options. The
// macro is quoted because it holds a space. -selectednodeid is neither appended nor stored, and
// -profileid and -destination go to their own fields.
TEST_F(ParseTest, ShortcutOptionsNeedNoServerNorCredentials) {
  EndingContext run;
  LauncherContext& context = run.context;
  context.shortcutArguments = L"-web";
  ASSERT_EQ(Parse(context, {L"-action", L"createshortcut", L"-profileid", L"p", L"-destination",
                            L"/d/x.desktop", L"-commandmacro", L"m=1 2", L"-selectednodegroupid",
                            L"g", L"-reuseid", L"r", L"-selectednodeid", L"n"}),
            0);
  EXPECT_EQ(context.shortcutArguments,
            L"-web -commandmacro \"m=1 2\" -selectednodegroupid g -reuseid r");
  EXPECT_EQ(context.profileId, L"p");
  EXPECT_EQ(context.shortcutDestination, L"/d/x.desktop");
  EXPECT_EQ(context.selectedNodeId, L"");
  EXPECT_FALSE(context.basicAuth);

  // A user name alone is kept for the shortcut without asking for a password.
  EndingContext named;
  // A lone user name is enough here: no ERROR_CREDENTIALS_NEEDED, basicAuth set, and nothing added
  // to shortcutArguments.
  ASSERT_EQ(Parse(named.context, {L"-action", L"createshortcut", L"-username", L"u"}), 0);
  EXPECT_TRUE(named.context.basicAuth);
  EXPECT_EQ(named.context.userName, L"u");
  EXPECT_EQ(named.context.shortcutArguments, L"");
}

// The -INSTALLDIR value is trimmed of surrounding blanks and given one trailing slash: "  /srv/rt
// " becomes "/srv/rt/" and "rel" becomes "rel/". A blank-only or absent value leaves the preset
// "/kept/" and logs an empty INSTALLDIR. A missing or empty -plat logs linux-x64. Control
// characters are stored raw but logged escaped, for example ESC as \x1B.
TEST_F(ParseTest, SecureExtractFolderAndPlatform) {
  const struct {
    const wchar_t* folder;  // null: no -INSTALLDIR
    const wchar_t* plat;    // null: no -plat
    const wchar_t* installDir;
    std::vector<std::wstring> logged;
  } cases[] = {
      {L"  /srv/rt  ",
       L"linux-arm64",
       L"/srv/rt/",
       {L"INSTALLDIR /srv/rt/\n", L"DefaultPlatformStr linux-arm64\n"}},
      {L"/srv/rt/",
       nullptr,
       L"/srv/rt/",
       {L"INSTALLDIR /srv/rt/\n", L"DefaultPlatformStr linux-x64\n"}},
      {L"rel", nullptr, L"rel/", {L"INSTALLDIR rel/\n"}},
      // Names from the command line are shown with their control characters escaped.
      {L"/srv/a\x1b]0;b",
       L"x\ny",
       L"/srv/a\x1b]0;b/",
       {L"INSTALLDIR /srv/a\\x1B]0;b/\n", L"DefaultPlatformStr x\\x0Ay\n"}},
      {L" \t ", nullptr, L"/kept/", {L"INSTALLDIR \n"}},
      {nullptr, L"", L"/kept/", {L"INSTALLDIR \n", L"DefaultPlatformStr linux-x64\n"}},
  };
  for (const auto& c : cases) {
    EndingContext run;
    LauncherContext& context = run.context;
    // Preset so that cases which set no folder show the field unchanged.
    context.installDir = L"/kept/";
    Words args = {L"-action", L"secureextract", L"-runtime", L"rt"};
    if (c.folder != nullptr) args.insert(args.end(), {L"-INSTALLDIR", c.folder});
    if (c.plat != nullptr) args.insert(args.end(), {L"-plat", c.plat});
    log.Take();
    ASSERT_EQ(Parse(context, args), 0) << Shown(args);
    EXPECT_EQ(context.runtime, L"rt");
    EXPECT_EQ(context.secureLaunchMode, SECURE_LAUNCH_FORCED);
    EXPECT_EQ(context.installDir, c.installDir) << Shown(args);
    const std::wstring logged = log.Take();
    // Each expected line only has to appear somewhere in the log; their order is not checked.
    for (const std::wstring& line : c.logged) EXPECT_THAT(logged, HasSubstr(line)) << Shown(args);
  }
}

TEST_F(ParseTest, LauncherProxyUrl) {
  const struct {
    const wchar_t* value;
    bool httpsDefault;
    int result;
    bool decided;
    const char* host;
    const wchar_t* port;
    int type;  // 99: not set
    const wchar_t* user;
    const wchar_t* password;
  } cases[] = {
      {L"direct://p:1", true, 0, true, "", L"", 99, L"", L""},
      {L"DIRECT://", true, 0, true, "", L"", 99, L"", L""},
      {L"system://", true, 0, false, "", L"", 99, L"", L""},
      {L"https://p:81", true, 0, true, "p", L"81", 2, L"", L""},
      {L"https://p:81", false, 0, true, "p", L"81", 0, L"", L""},
      {L"socks5://p:1080", true, 0, true, "p", L"1080", 5, L"", L""},
      {L"SOCKS5H://p", true, 0, true, "p", L"", 7, L"", L""},
      {L"socks4a://p", true, 0, true, "p", L"", 6, L"", L""},
      {L"socks4://p", true, 0, true, "p", L"", 4, L"", L""},
      {L"http://p:3128", true, 0, true, "p", L"3128", 0, L"", L""},
      // Only a scheme selects the two choices; -launcherproxyurl knows no "none".
      {L"direct", true, 0, true, "direct", L"", 0, L"", L""},
      {L"none", true, 0, true, "none", L"", 0, L"", L""},
      {L"http://u\u00e9:p%w@p:3128", true, 0, true, "p", L"3128", 0, L"u\u00e9", L"p%w"},
      {L"socks5://u:pw@:80", true, ERROR_LAUNCHERPROXYHOST_INVALID, true, "", L"80", 5, L"u",
       L"pw"},
  };
  for (const auto& c : cases) {
    hives.Write(c.httpsDefault ? "" : "\"QORLAUNCHER_HTTPSDEFAULT\"=dword:00000000\n");
    EndingContext run;
    LauncherContext& context = run.context;
    // Old values in every proxy field show which ones the parse overwrites and which it leaves.
    context.proxyType = 99;
    context.proxyHost = "old";
    context.proxyPort = L"1";
    context.SetProxyUser(L"old");
    context.SetProxyPassword(L"old");
    log.Take();
    EXPECT_EQ(Parse(context, {L"-action", L"verify", L"-url", L"https://h", L"-launcherproxyurl",
                              c.value, L"-keyauth", L"k"}),
              c.result)
        << CAString(c.value);
    EXPECT_EQ(context.proxyDecided, c.decided) << CAString(c.value);
    EXPECT_EQ(context.proxyHost, c.host) << CAString(c.value);
    EXPECT_EQ(context.proxyPort, c.port) << CAString(c.value);
    EXPECT_EQ(context.proxyType, c.type) << CAString(c.value);
    EXPECT_EQ(context.proxyUser, c.user) << CAString(c.value);
    EXPECT_EQ(context.proxyPassword, c.password) << CAString(c.value);
    // A refusal keeps the server address set before it.
    EXPECT_EQ(context.serverHost, L"h");
    const bool system = CWString(c.value) == L"system://";
    EXPECT_EQ(log.Take().find(L"scheme ''  => direct\n") != std::wstring::npos, system);
  }

  // Without the option the proxy fields stay as they were.
  EndingContext run;
  // Without the option, the preset host survives and proxyDecided stays false.
  run.context.proxyHost = "old";
  ASSERT_EQ(Parse(run.context, {L"-action", L"verify", L"-url", L"https://h", L"-keyauth", L"k"}),
            0);
  EXPECT_EQ(run.context.proxyHost, "old");
  EXPECT_FALSE(run.context.proxyDecided);
}

TEST_F(ParseTest, ClientProxyAndProxyHeadersGoToTheEnvironment) {
  const struct {
    Words options;
    std::optional<std::string> proxy;
    std::optional<std::string> headers;
  } cases[] = {
      {{L"-proxyurl", L"none"}, "direct://", std::nullopt},
      {{L"-proxyurl", L"NoNe"}, "direct://", std::nullopt},
      {{L"-proxyurl", L"socks5://a:b@h:1"}, "socks5://a:b@h:1", std::nullopt},
      {{L"-proxyurl", L"http://h"}, "http://h", std::nullopt},
      {{L"-proxyurl", L""}, std::nullopt, std::nullopt},
      {{L"-proxyheaderauth", L"[P: s][Q: \u00e9]"}, std::nullopt, "[P: s][Q: \xC3\xA9]"},
      {{L"-proxyheaderauth", L""}, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    // A fresh handle per case, with both variables cleared, so one case's writes cannot pass for
    // the next one's.
    qortest::ScopedEnv scoped;
    scoped.Unset("QOR_PROXY").Unset("QOR_PROXY_HEADERAUTH");
    EndingContext run;
    Words args = {L"-action", L"verify", L"-url", L"https://h", L"-keyauth", L"k"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    ASSERT_EQ(Parse(run.context, args), 0) << Shown(args);
    EXPECT_EQ(Env("QOR_PROXY"), c.proxy) << Shown(args);
    EXPECT_EQ(Env("QOR_PROXY_HEADERAUTH"), c.headers) << Shown(args);
    // Tokens are expected only when the headers variable is; for "[P: s][Q: é]" that means "P: s"
    // and the UTF-8 "Q: é".
    const std::vector<CAString> tokens =
        c.headers ? std::vector<CAString>{"P: s", "Q: \xC3\xA9"} : std::vector<CAString>{};
    EXPECT_EQ(run.context.proxyHeaderAuthTokens, tokens) << Shown(args);
  }
}

// Header values go out as given or not at all: CR or LF would end the header line and start one
// of the sender's choosing, other control characters but TAB would go out raw, and bytes that
// are not UTF-8 (decoded as U+FFFD) would go out as another key.
TEST_F(ParseTest, HeaderValuesThatWouldNotGoOutAsGivenAreRefused) {
  const Words verify = {L"-action", L"verify", L"-url", L"https://h"};
  // Prefixes verify with a server but no authentication, so the refused option's own code is the
  // result. Cases needing authentication add -keyauth k themselves.
  auto with = [&verify](const Words& more) {
    Words words = verify;
    words.insert(words.end(), more.begin(), more.end());
    return words;
  };
  const struct {
    Words args;
    int result;
    const char* lastBytes = nullptr;  // the last word's bytes when not its UTF-8 form
  } cases[] = {
      {{L"-action", L"verify", L"-url", L"https://h", L"-keyauth", L"K1\r\nInjected: yes"},
       ERROR_KEYAUTH_INVALID},
      {{L"-action", L"verify", L"-url", L"https://h", L"-keyauth", L"K1,K2\n"},
       ERROR_KEYAUTH_INVALID},
      {{L"-action", L"verify", L"-url", L"https://h", L"-headerauth",
        L"[X-A: v1\r\nInjected: yes]"},
       ERROR_HEADERAUTH_INVALID},
      {{L"-action", L"createshortcut", L"-headerauth", L"[X-A: v1\r]"}, ERROR_HEADERAUTH_INVALID},
      {{L"-action", L"verify", L"-url", L"https://h", L"-proxyheaderauth", L"[P: s\nQ: t]",
        L"-keyauth", L"k"},
       ERROR_PROXYHEADERAUTH_INVALID},
      {with({L"-keyauth", L"K\x01"}), ERROR_KEYAUTH_INVALID},
      {with({L"-keyauth", L"K\x0b"}), ERROR_KEYAUTH_INVALID},
      {with({L"-keyauth", L"K\x7f"}), ERROR_KEYAUTH_INVALID},
      {with({L"-headerauth", L"[X-A: \x1b[2J]"}), ERROR_HEADERAUTH_INVALID},
      {with({L"-headerauth", L"[X-A: v\x0c]"}), ERROR_HEADERAUTH_INVALID},
      {with({L"-proxyheaderauth", L"[P: \x1f]", L"-keyauth", L"k"}), ERROR_PROXYHEADERAUTH_INVALID},
      {with({L"-keyauth", L"K\uFFFD"}), ERROR_KEYAUTH_INVALID, "K\xff"},
      {with({L"-headerauth", L"[X-A: \uFFFD]"}), ERROR_HEADERAUTH_INVALID, "[X-A: \xc3]"},
      {with({L"-keyauth", L"k", L"-proxyheaderauth", L"[P: \uFFFD]"}),
       ERROR_PROXYHEADERAUTH_INVALID, "[P: \xed\xa0\x80]"},
  };
  // After a refusal nothing is kept: no key, no header tokens, no environment variable. This holds
  // even where -keyauth k comes before the refused proxy header.
  for (const auto& c : cases) {
    qortest::ScopedEnv scoped;
    scoped.Unset("QOR_PROXY_HEADERAUTH");
    EndingContext run;
    EXPECT_EQ(Parse(run.context, c.args, c.lastBytes), c.result) << Shown(c.args);
    EXPECT_TRUE(run.context.apiKey.empty()) << Shown(c.args);
    EXPECT_TRUE(run.context.headerAuthTokens.empty()) << Shown(c.args);
    EXPECT_TRUE(run.context.proxyHeaderAuthTokens.empty()) << Shown(c.args);
    EXPECT_EQ(Env("QOR_PROXY_HEADERAUTH"), std::nullopt) << Shown(c.args);
  }
  // TAB is part of a header value, and a U+FFFD given as such goes out as given.
  const struct {
    // Accepted values: TAB passes, and a U+FFFD whose bytes are its real UTF-8 form (EF BF BD) is
    // stored. A U+FFFD decoded from bad bytes above is refused, so the kept bytes decide.
    Words args;
    std::wstring key;
    std::vector<CAString> headers;
    std::optional<std::string> proxyHeaders;
  } given[] = {
      {with({L"-keyauth", L"K\tL\uFFFD"}), L"K\tL\uFFFD", {}, std::nullopt},
      {with({L"-headerauth", L"[X-A: a\tb\uFFFD]"}), L"", {"X-A: a\tb\xEF\xBF\xBD"}, std::nullopt},
      {with({L"-keyauth", L"k", L"-proxyheaderauth", L"[P: a\tb\uFFFD]"}),
       L"k",
       {},
       "[P: a\tb\xEF\xBF\xBD]"},
  };
  for (const auto& c : given) {
    qortest::ScopedEnv scoped;
    scoped.Unset("QOR_PROXY_HEADERAUTH");
    EndingContext run;
    // No lastBytes here, so the kept bytes are exactly WideToUtf8 of each word.
    EXPECT_EQ(Parse(run.context, c.args), ERROR_NONE) << Shown(c.args);
    EXPECT_EQ(run.context.apiKey, c.key) << Shown(c.args);
    EXPECT_EQ(run.context.headerAuthTokens, c.headers) << Shown(c.args);
    EXPECT_EQ(Env("QOR_PROXY_HEADERAUTH"), c.proxyHeaders) << Shown(c.args);
  }
}

// With -autoregister, both names are stored exactly as given, spaces and "@" included.
TEST_F(ParseTest, AutoRegistrationNames) {
  EndingContext run;
  ASSERT_EQ(Parse(run.context, {L"-action", L"verify", L"-url", L"https://h", L"-autoregister",
                                L"-fullname", L"A B", L"-email", L"a@b", L"-keyauth", L"k"}),
            0);
  EXPECT_TRUE(run.context.autoRegister);
  EXPECT_EQ(run.context.fullName, L"A B");
  EXPECT_EQ(run.context.email, L"a@b");
}

// The choice is traced from presets of basic and header on and "old" credentials. A key wins: both
// flags go off, and -headerauth and the user are ignored. A preset key or an empty
// -keyauth/-headerauth leaves everything as it was. Header tokens turn basic off and ignore
// -username. Kerberos turns both off without reading the user. Only a password gives
// ERROR_CREDENTIALS_NEEDED and clears the user name to "".
TEST_F(ParseTest, AuthenticationChoice) {
  struct Auth {
    bool basic, header;
    const wchar_t* apiKey;
    const wchar_t* user;
    const wchar_t* password;
    size_t headerTokens;
  };
  const struct {
    Words options;
    bool kerberos;
    const wchar_t* apiKeyBefore;
    int result;
    Auth after;
  } cases[] = {
      {{L"-keyauth", L"k1,k2", L"-headerauth", L"[a]", L"-username", L"u", L"-password", L"w"},
       false,
       L"",
       0,
       {false, false, L"k1,k2", L"old", L"old", 0}},
      // A key from before counts as given: nothing else is read.
      {{L"-username", L"u", L"-password", L"w"},
       false,
       L"pre",
       0,
       {true, true, L"pre", L"old", L"old", 0}},
      {{L"-keyauth"}, false, L"", 0, {true, true, L"", L"old", L"old", 0}},
      {{L"-headerauth", L"[a][b]", L"-username", L"u"},
       false,
       L"",
       0,
       {false, true, L"", L"old", L"old", 2}},
      {{L"-headerauth", L""}, false, L"", 0, {true, true, L"", L"old", L"old", 0}},
      {{L"-username", L"u"}, true, L"", 0, {false, false, L"", L"old", L"old", 0}},
      {{L"-username", L"\u00fc", L"-password", L"p\u20ac\U0001F600"},
       false,
       L"",
       0,
       {true, false, L"", L"\u00fc", L"p\u20ac\U0001F600", 0}},
      {{L"-password", L"w"},
       false,
       L"",
       ERROR_CREDENTIALS_NEEDED,
       {true, false, L"", L"", L"w", 0}},
      {{}, false, L"", ERROR_CREDENTIALS_NEEDED, {true, false, L"", L"", L"", 0}},
  };
  for (const auto& c : cases) {
    EndingContext run;
    LauncherContext& context = run.context;
    context.basicAuth = true;
    context.headerAuth = true;
    // Kerberos is preset per case; only the -username case sets it, and expects no credentials
    // error and the old user name kept.
    context.kerberosAuth = c.kerberos;
    context.apiKey = c.apiKeyBefore;
    context.userName = L"old";
    context.password = L"old";
    Words args = {L"-action", L"verify", L"-url", L"https://h"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    EXPECT_EQ(Parse(context, args), c.result) << Shown(args);
    EXPECT_EQ(context.basicAuth, c.after.basic) << Shown(args);
    EXPECT_EQ(context.headerAuth, c.after.header) << Shown(args);
    EXPECT_EQ(context.apiKey, c.after.apiKey) << Shown(args);
    EXPECT_EQ(context.userName, c.after.user) << Shown(args);
    EXPECT_EQ(context.password, c.after.password) << Shown(args);
    EXPECT_EQ(context.headerAuthTokens.size(), c.after.headerTokens) << Shown(args);
  }
}

}  // namespace
#endif
