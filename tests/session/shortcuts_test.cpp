// The shortcut's desktop entry text, argument list, registered command, prompts and messages.
#include "session/shortcuts.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <string>
#include <vector>

#include "context/launcher_context.h"
#include "platform/text.h"
#include "platform/ui_script.h"
#include "session/desktop_entry.h"
#include "tests/session/desktop_tools.h"
#include "tests/session/shortcut_fixtures.h"
#include "tests/support/console_input.h"
#include "tests/support/log_capture.h"
#include "tests/support/registry_sandbox.h"
#include "tests/support/scoped_env.h"

namespace {

// Turns wide launcher text into UTF-8 so expectations compare and print as byte strings.
std::string Utf8(const std::wstring& text) { return platform::EncodeUtf8(text); }

// Gives the permission bits, including the setuid, setgid and sticky bits, or 0 when stat fails,
// so an absent file reads as mode 0.
unsigned ModeOf(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 ? (info.st_mode & 07777) : 0;
}

// One argument paired with the Exec text expected after quoting it and then escaping the whole
// command as a desktop value.
struct ExecCase {
  const wchar_t* argument;
  const char* exec;  // the Exec value for the program "/p" and the one argument
};

// Each character the Exec rules treat specially, once quoted, then escaped as a value.
const ExecCase kExecCases[] = {
    {L"a b", R"("/p" "a b")"},          {L"q\"x", R"("/p" "q\\"x")"},
    {L"`id`", R"("/p" "\\`id\\`")"},    {L"$HOME", R"("/p" "\\$HOME")"},
    {L"c:\\d", R"("/p" "c:\\\\d")"},    {L"50%", R"("/p" "50%%")"},
    {L"t\tz", R"("/p" "t\tz")"},        {L"n\nl", R"("/p" "n\nl")"},
    {L"c\rr", R"("/p" "c\rr")"},        {L"", R"("/p" "")"},
    {L"\u00e9", "\"/p\" \"\xC3\xA9\""}, {L"\U0001F600", "\"/p\" \"\xF0\x9F\x98\x80\""},
};

// Quoting comes first and value escaping second, so a backslash doubles twice: "c:\d" is quoted as
// "c:\\d" and escaped as "c:\\\\d". Likewise "$HOME" is quoted as "\$HOME" and stored as
// "\\$HOME", and "%" only becomes "%%".
TEST(DesktopEntryTest, ExecQuotesAndEscapesEachArgument) {
  for (const ExecCase& c : kExecCases) {
    const CWString exec = EscapeDesktopValue(DesktopExecCommand(L"/p", {c.argument}));
    // Streaming the argument names the failing case, since all cases share one loop.
    EXPECT_EQ(Utf8(exec), c.exec) << Utf8(c.argument);
  }
}

// A round trip through the system's desktop tools: every case goes into one entry, and launching
// it must give back exactly the original arguments in order.
TEST(DesktopEntryTest, DesktopToolsReadTheArgumentsBack) {
  const std::string missing = qortest::MissingDesktopTools();
  // Skips with the reason MissingDesktopTools reports when a needed tool is absent.
  if (!missing.empty()) GTEST_SKIP() << missing;
  qortest::Sandbox box;
  std::vector<CWString> arguments;
  std::vector<std::string> expected;
  for (const ExecCase& c : kExecCases) {
    arguments.emplace_back(c.argument);
    expected.push_back(Utf8(c.argument));
  }
  const std::string entry = box.work + "/all.desktop";
  // The temporary stream is written in binary and closed at the end of this statement, so the file
  // is complete before it is validated.
  std::ofstream(entry, std::ios::binary)
      << BuildDesktopEntry(L"All", platform::DecodeUtf8(QOR_PROCESS_PROBE), arguments);
  // The tools' own output is printed only when validation fails.
  const qortest::RunResult valid = qortest::ValidateEntry(box, entry);
  EXPECT_EQ(valid.exitCode, 0) << valid.out << valid.err;
  EXPECT_EQ(qortest::LaunchEntry(box, entry), expected);
}

// Name escaping is shown on its own: a leading blank becomes \s and a backslash becomes \\. The
// Exec value quotes the program path even though it holds a blank.
TEST(DesktopEntryTest, EntryTextAndName) {
  EXPECT_EQ(BuildDesktopEntry(L" Mine\\", L"/opt/q l/qorlauncher", {L"-na"}),
            "[Desktop Entry]\nType=Application\nName=\\sMine\\\\\n"
            "Exec=\"/opt/q l/qorlauncher\" \"-na\"\nIcon=qorlauncher\nTerminal=true\n");
  // The ".desktop" suffix is dropped in any letter case, but only when it ends the file name and
  // something is left before it; ".desktop" alone stays as it is.
  const std::pair<const wchar_t*, const wchar_t*> names[] = {
      {L"My Profile.desktop", L"My Profile"},
      {L"x.DeskTop", L"x"},
      {L".desktop", L".desktop"},
      {L"plain", L"plain"},
      {L"a.desktop.lnk", L"a.desktop.lnk"},
  };
  for (const auto& [file, name] : names) EXPECT_EQ(DesktopEntryName(file), name) << Utf8(file);
}

// `set` prepares the context for one case; `tail` lists the arguments expected after the fixed
// prefix.
struct AuthCase {
  const char* name;
  void (*set)(LauncherContext&);
  std::vector<CWString> tail;  // after "-action launch -url U -profileid P"
};

// The cases pin which single authentication option each setting yields and how extra arguments
// follow it.
TEST(ShortcutArgumentsTest, OneAuthenticationOptionThenExtras) {
  const AuthCase cases[] = {
      {"none", [](LauncherContext&) {}, {}},
      {"kerberos with -na",
       [](LauncherContext& c) {
         c.kerberosAuth = true;
         // The API key is set but Kerberos wins, so only -k appears, followed by -na.
         c.apiKey = L"K";
         c.noInitialAuth = true;
       },
       {L"-k", L"-na"}},
      {"header tokens",
       [](LauncherContext& c) {
         c.headerAuth = true;
         // Tokens are held as UTF-8 bytes; the expected tail shows them decoded to wide text and
         // joined, each in brackets.
         c.headerAuthTokens = {"t1", "t\xC3\xA9"};
         c.apiKey = L"K";
       },
       {L"-headerauth", L"[t1][t\u00e9]"}},
      {"header list empty", [](LauncherContext& c) { c.headerAuth = true; }, {}},
      {"user name, never the password",
       [](LauncherContext& c) {
         c.basicAuth = true;
         c.userName = L"u s";
         // The password is set here only to show that it never reaches the arguments.
         c.password = L"secret";
       },
       {L"-username", L"u s"}},
      {"basic without a name",
       [](LauncherContext& c) {
         c.basicAuth = true;
         // Basic authentication without a user name yields no option at all, even with a key
         // present; the key does not stand in.
         c.apiKey = L"K";
       },
       {}},
      {"api key", [](LauncherContext& c) { c.apiKey = L"K1,K2"; }, {L"-keyauth", L"K1,K2"}},
      {"extras split as a command line",
       [](LauncherContext& c) {
         // The leading blank is ignored and the quoted "a=b c" becomes one argument without its
         // quotes.
         c.shortcutArguments = L" -commandmacro \"a=b c\" -selectednodegroupid g -reuseid r1";
       },
       {L"-commandmacro", L"a=b c", L"-selectednodegroupid", L"g", L"-reuseid", L"r1"}},
  };
  for (const AuthCase& c : cases) {
    // A fresh context for each case, so no setting leaks into the next one.
    LauncherContext context;
    context.serverUrl = L"https://h/";
    context.profileId = L"P";
    c.set(context);
    std::vector<CWString> expected{L"-action",    L"launch",     L"-url",
                                   L"https://h/", L"-profileid", L"P"};
    expected.insert(expected.end(), c.tail.begin(), c.tail.end());
    EXPECT_EQ(ShortcutArguments(context), expected) << c.name;
  }
}

// `machine` and `user` are hive texts; `result` is the expected return code and `target` the
// expected program path.
struct CommandCase {
  const char* name;
  std::string machine;  // hive texts; empty: no file
  std::string user;
  int result;
  const wchar_t* target;
};

// The machine key is read before the user's. A program is taken from the command whether or not it
// is quoted. A machine key that exists with an empty value fails with 87 instead of falling back
// to the user's key.
TEST(ShortcutCommandTest, TargetOfTheRegisteredCommand) {
  using qortest::Qor12CommandHive;
  using qortest::QuotedCommand;
  const std::string lm = "HKEY_LOCAL_MACHINE", cu = "HKEY_CURRENT_USER";
  const CommandCase cases[] = {
      {"machine, quoted with blanks", Qor12CommandHive(lm, QuotedCommand("/opt/q l/qorlauncher")),
       Qor12CommandHive(cu, QuotedCommand("/u")), 0, L"/opt/q l/qorlauncher"},
      {"user, unquoted", "", Qor12CommandHive(cu, "/usr/bin/qorlauncher %1"), 0,
       L"/usr/bin/qorlauncher"},
      {"empty program", "", Qor12CommandHive(cu, "\\\"\\\" %1"), 0, L""},
      {"machine key empty though the user's is set", Qor12CommandHive(lm, ""),
       Qor12CommandHive(cu, QuotedCommand("/u")), 87, L""},
      {"no key anywhere", "", "", 87, L""},
  };
  for (const CommandCase& c : cases) {
    // Each case gets its own hives; an empty text leaves that hive unwritten.
    qortest::RegistrySandbox hives;
    if (!c.machine.empty()) hives.WriteMachine(c.machine);
    if (!c.user.empty()) hives.WriteUser(c.user);
    qortest::LogCapture log(hives.sandbox.tmp + "/log");
    LauncherContext context;
    context.profileId = L"P";
    CWString target;
    std::vector<CWString> arguments;
    EXPECT_EQ(BuildShortcutCommand(context, target, arguments), c.result) << c.name;
    EXPECT_EQ(target, c.target) << c.name;
    const bool logged = log.Take().find(
                            L"Unable to locate base Launcher application path - "
                            L"unable to open registry.\n") != std::wstring::npos;
    // The registry message is logged exactly when the lookup fails with 87.
    EXPECT_EQ(logged, c.result == 87) << c.name;
    // On success there are six arguments (-action launch -url, the empty URL, -profileid P),
    // because this context sets no authentication. On failure none are produced.
    EXPECT_EQ(arguments.size(), c.result == 0 ? 6u : 0u) << c.name;
  }
}

// `typed` becomes standard input; the stored fields and `port` are what the context must hold
// afterwards.
struct SettingsCase {
  const char* name;
  std::string typed;  // standard input
  std::string destination, serverUrl;
  std::string error;
  const wchar_t* storedDestination;
  const wchar_t* storedUrl;
  const wchar_t* port;
};

// The suffix is added before the destination is trimmed, so " /d/x " becomes " /d/x .desktop". The
// port comes from the URL, or 80 or 443 by scheme; a port of 0 falls back to 443, while "-5" is
// kept as text. When a check fails, the destination is still stored but the URL and port stay
// empty.
TEST(ShortcutPromptsTest, SettingsCompletedAndChecked) {
  const SettingsCase cases[] = {
      {"suffix added", "", "/d/x", "http://h", "", L"/d/x.desktop", L"http://h", L"80"},
      {"suffix in any case kept", "", "/d/x.DeskTop", "https://h", "", L"/d/x.DeskTop",
       L"https://h", L"443"},
      {"short name gets the suffix", "", "op", "https://h:8443", "", L"op.desktop",
       L"https://h:8443", L"8443"},
      {"added before trimming", "", " /d/x ", "http://h:-5", "", L" /d/x .desktop", L"http://h:-5",
       L"-5"},
      {"both asked", "/d/asked\n https://h:0/a \n", "", "", "", L"/d/asked.desktop",
       L"https://h:0/a", L"443"},
      {"no destination", "", "", "http://h", "Missing Shortcut location cannot create shortcut.\n",
       L"", L"", L""},
      {"no URL", "", "/d/x", "", "Missing Shortcut Server url cannot create shortcut.\n",
       L"/d/x.desktop", L"", L""},
      {"no scheme", "", "/d/x", "h:80", "Server URL is missing http:// or https:// protocol.\n",
       L"/d/x.desktop", L"", L""},
      {"no host", "", "/d/x", "https://", "Server URL is missing hostname.\n", L"/d/x.desktop", L"",
       L""},
      {"another scheme", "", "/d/x", "ftp://h",
       "Server URL must begin with http:// or https://, not ftp://.\n", L"/d/x.desktop", L"", L""},
  };
  for (const SettingsCase& c : cases) {
    // Supplies the typed bytes as standard input; the "both asked" case reads the destination
    // first, then the URL, trimming the URL.
    qortest::StdinBytes typed(c.typed);
    LauncherContext context;
    // Starting `error` at "x" shows that the call overwrites it, with an empty string on success.
    std::string destination = c.destination, serverUrl = c.serverUrl, error = "x";
    PromptShortcutSettings(context, destination, serverUrl, error);
    EXPECT_EQ(error, c.error) << c.name;
    EXPECT_EQ(context.shortcutDestination, c.storedDestination) << c.name;
    EXPECT_EQ(context.serverUrl, c.storedUrl) << c.name;
    EXPECT_EQ(context.serverPort, c.port) << c.name;
  }
}

// Registers the user's qor12 command for the probe program, so every shortcut targets it. The
// profile, URL and key give a -keyauth argument.
class CreateShortcutTest : public ::testing::Test {
 protected:
  CreateShortcutTest() {
    hives.WriteUser(qortest::Qor12CommandHive("HKEY_CURRENT_USER", QuotedCommand()));
    context.profileId = L"P";
    context.serverUrl = L"https://h/";
    context.apiKey = L"KEY-A";
  }
  // Tests change the UI back end through a script or the environment, so it is reset after each
  // one.
  ~CreateShortcutTest() override { platform::ResetUiBackEnd(); }

  static std::string QuotedCommand() { return qortest::QuotedCommand(QOR_PROCESS_PROBE); }
  std::string Desktop() const { return hives.sandbox.home; }
  CWString Wide(const std::string& path) const { return platform::DecodeUtf8(path); }

  // Declared before `log`, whose initializer reads `hives.sandbox.tmp`; members initialize in
  // declaration order.
  qortest::RegistrySandbox hives;
  qortest::LogCapture log{hives.sandbox.tmp + "/log"};
  LauncherContext context;
  CWString message;
};

TEST_F(CreateShortcutTest, WritesTheEntryOwnerOnlyInPlaceOfAnyFile) {
  const std::string entry = Desktop() + "/Mine.desktop";
  // An existing file with mode 0644 must be replaced and given the new mode.
  std::ofstream(entry) << "old";
  chmod(entry.c_str(), 0644);
  // The blanks and tab around the path are trimmed before the file is written.
  context.shortcutDestination = Wide("  " + entry + "\t");
  EXPECT_EQ(CreateShortcutAction(context, message), 0);
  EXPECT_EQ(message, Wide("Successfuly created shortcut at " + entry + "\n"));
  EXPECT_EQ(ModeOf(entry), 0700u);
  EXPECT_EQ(qortest::ReadFileBytes(entry),
            "[Desktop Entry]\nType=Application\nName=Mine\nExec=\"" QOR_PROCESS_PROBE
            "\" \"-action\" \"launch\" \"-url\" \"https://h/\" \"-profileid\" \"P\" "
            "\"-keyauth\" \"KEY-A\"\nIcon=qorlauncher\nTerminal=true\n");
  const std::wstring logged = log.Take();
  // The logged key is masked with twenty asterisks for a five-character key, so the mask's length
  // does not follow the key's.
  EXPECT_NE(logged.find(L"arguments set to: -action launch -url https://h/ -profileid P "
                        L"-keyauth ********************\n"),
            std::wstring::npos)
      << Utf8(logged);
  // The key appears nowhere in the log.
  EXPECT_EQ(logged.find(L"KEY-A"), std::wstring::npos);
  EXPECT_NE(logged.find(Wide("Full path set to: " QOR_PROCESS_PROBE "\n")), std::wstring::npos);

  // With verbose debugging the key is logged in clear; writing over the shortcut just made also
  // succeeds.
  context.debugVerbose = true;
  EXPECT_EQ(CreateShortcutAction(context, message), 0);
  EXPECT_NE(log.Take().find(L"-keyauth KEY-A\n"), std::wstring::npos);
}

struct RefusalCase {
  const char* name;
  std::string destination;  // below the desktop folder unless absolute-looking
  int result;
  std::wstring message;
};

TEST_F(CreateShortcutTest, RefusalsAndFailuresShownInCommandLineModeAndInWindows) {
  // A folder that holds the target name, so creating the file there fails.
  mkdir((Desktop() + "/taken.desktop").c_str(), 0700);
  const std::wstring bad = CWString(MakeResourceId(1041));
  const std::wstring relative = CWString(MakeResourceId(1040));
  const std::wstring badName =
      L"The Shortcut location cannot hold \":\" or \"\\\" in a file or folder name.";
  const std::wstring folder =
      L"The Shortcut location names a folder, not a file: add the "
      L"shortcut's name after the last \"/\".";
  // Builds the expected failure message: the error text for `code`, a blank line, then the full
  // path.
  auto failed = [&](int code, const std::string& path) {
    CWString errorText;
    FormatLastErrorText(errorText, code);
    return errorText + L"\n\nFailed to create shortcut at " + Wide(Desktop() + path) + L".";
  };
  // Refusals return 161 and carry a fixed text. A path that is only the suffix counts as a folder,
  // and blanks alone count as relative. Creation failures return 2.
  const RefusalCase cases[] = {
      {"question mark", Desktop() + "/a?.desktop", 161, bad},
      {"relative", "d/a.desktop", 161, relative},
      {"colon in a name", Desktop() + "/a:b.desktop", 161, badName},
      {"backslash in a name", Desktop() + "/a\\b.desktop", 161, badName},
      {"folder path", Desktop() + "/", 161, folder},
      {"folder path with the suffix added", Desktop() + "/.desktop", 161, folder},
      {"only blanks", "   ", 161, relative},
      {"missing folder", Desktop() + "/none/a.desktop", 2, failed(3, "/none/a.desktop")},
      {"folder in the way", Desktop() + "/taken.desktop", 2, failed(5, "/taken.desktop")},
  };
  for (const RefusalCase& c : cases) {
    for (const bool commandLine : {true, false}) {
      // Restarts the scripted UI each pass, so the record holds only this call's messages.
      platform::UseUiScript("");
      context.commandLineMode = commandLine;
      context.shortcutDestination = Wide(c.destination);
      // Empties the log so that only this call's lines are checked.
      log.Take();
      EXPECT_EQ(CreateLauncherShortcut(context, message), c.result) << c.name;
      EXPECT_EQ(message, c.message) << c.name;
      // At the console the reason goes to the log as well as to standard error.
      const std::wstring lastLine = c.message.substr(c.message.rfind(L'\n') + 1);
      EXPECT_EQ(log.Take().find(lastLine) != std::wstring::npos, commandLine) << c.name;
      const auto& shown = platform::UiScriptRecord().messages;
      // ASSERT stops the pass before shown[0] is read when nothing was shown.
      ASSERT_EQ(shown.size(), commandLine ? 0u : 1u) << c.name;
      if (!commandLine) {
        EXPECT_EQ(shown[0].text, c.message) << c.name;
        EXPECT_EQ(shown[0].caption, L"Velantis Client Launcher") << c.name;
        EXPECT_EQ(shown[0].icon, platform::MessageIcon::Warning) << c.name;
        EXPECT_FALSE(shown[0].owned) << c.name;
      }
    }
  }
  // The folder in the way is left a folder, not replaced by a file.
  EXPECT_EQ(qortest::ReadFileBytes(Desktop() + "/taken.desktop"), "");
  struct stat info {};
  EXPECT_TRUE(stat((Desktop() + "/taken.desktop").c_str(), &info) == 0 && S_ISDIR(info.st_mode));
}

TEST_F(CreateShortcutTest, WithoutAWindowTheMessageIsLogged) {
  qortest::ScopedEnv env;
  env.Set("QOR_TEST_UI", "none");
  // The back end is chosen again with QOR_TEST_UI=none, so the windowed refusal has no window and
  // goes to the log.
  platform::ResetUiBackEnd();
  context.shortcutDestination = L"rel.desktop";
  log.Take();
  EXPECT_EQ(CreateShortcutAction(context, message), 161);
  EXPECT_EQ(log.Take(), CWString(MakeResourceId(1040)) + L"\n");
}

TEST_F(CreateShortcutTest, EmptyProgramIsNotWritten) {
  // Replaces the fixture's hive with a command whose quoted program is empty.
  hives.WriteUser(qortest::Qor12CommandHive("HKEY_CURRENT_USER", "\\\"\\\" %1"));
  const std::string entry = Desktop() + "/e.desktop";
  context.shortcutDestination = Wide(entry);
  context.commandLineMode = true;
  // The empty program is found (BuildShortcutCommand returns 0 for it) but refused here with 2,
  // using the text for error 87; ModeOf then shows that no file was made.
  EXPECT_EQ(CreateShortcutAction(context, message), 2);
  CWString errorText;
  FormatLastErrorText(errorText, 87);
  EXPECT_EQ(message, errorText + L"\n\nFailed to create shortcut at " + Wide(entry) + L".");
  EXPECT_NE(log.Take().find(L"FAILED Full path set to: \n"), std::wstring::npos);
  EXPECT_EQ(ModeOf(entry), 0u);
}

// With only the destination missing, the destination line is logged. With both missing, only the
// profile line is logged, so the profile is checked first and checking stops at the first problem.
TEST_F(CreateShortcutTest, LinkModeOnlyChecks) {
  context.shortcutDestination.clear();
  EXPECT_EQ(CreateShortcutAction(context, message), 3);
  context.profileId.clear();
  EXPECT_EQ(CreateShortcutAction(context, message), 3);
  EXPECT_EQ(log.Take(),
            L"Missing shortcut destination cannot create shortcut.\n"
            L"Missing profileid cannot create shortcut.\n");
}

}  // namespace
