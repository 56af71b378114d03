// The credentials dialogs through the scripted back end: start state, choices, what OK stores,
// how they end, and the proxy prompt naming its host.
#include "ui/credentials_dialog.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/resources.h"
#include "platform/ui_script.h"
#include "tests/support/log_capture.h"
#include "tests/support/sandbox.h"
#include "tests/support/scoped_context.h"
#include "tests/support/scoped_env.h"
#include "ui/logo_header.h"

namespace {

// A missing resource gives "?", so a failed lookup breaks the comparison instead of matching an
// empty text.
std::wstring Text(unsigned id) { return platform::FindResourceString(id).value_or(L"?"); }

class CredentialsDialogTest : public ::testing::Test {
 protected:
  // The UI back end is reset after each test, so a script set by UseUiScript does not carry into
  // the next test.
  ~CredentialsDialogTest() override { platform::ResetUiBackEnd(); }

  // Runs the dialog against `steps`; its result.
  int Run(bool proxyMode, const char* steps) {
    // The script is installed before the dialog is shown, and each line of `steps` is one event.
    // Record reads back what the back end logged while the script ran.
    platform::UseUiScript(steps);
    return ShowCredentialsDialog(nullptr, proxyMode);
  }
  const platform::ScriptRecord& Record() { return platform::UiScriptRecord(); }

  // Member order matters. The log capture writes under the sandbox's tmp directory, so the sandbox
  // must exist first, and context_ binds to the scoped context declared just above it.
  qortest::Sandbox sandbox_;
  qortest::LogCapture log_{sandbox_.tmp + "/log"};
  qortest::ScopedLauncherContext scoped_;
  LauncherContext& context_ = scoped_.Get();
};

// Escape cancels with 2, and the single recorded view is the start state. Field 1004 holds the
// known user and field 1006 stays empty. Radio 1001 is checked, which enables 1004 and 1006. Check
// box 1042 mirrors noInitialAuth but stays disabled.
TEST_F(CredentialsDialogTest, ServerDialogStartsWithBasicAndTheKnownUser) {
  for (const bool noInitialAuth : {false, true}) {
    context_.userName = L"ann";
    context_.password = L"secret";
    context_.noInitialAuth = noInitialAuth;
    EXPECT_EQ(Run(false, "key Escape\n"), 2);
    ASSERT_EQ(Record().shown.size(), 1u);
    const platform::ScriptedView& view = Record().shown[0];
    EXPECT_EQ(view.templateId, 510);
    EXPECT_EQ(view.Find(-1)->text, Text(65535));
    EXPECT_EQ(view.Find(1004)->text, L"ann");
    EXPECT_EQ(view.Find(1006)->text, L"");  // a password is never shown again
    EXPECT_TRUE(view.Find(1001)->checked);
    EXPECT_FALSE(view.Find(1000)->checked || view.Find(1002)->checked);
    EXPECT_FALSE(view.Find(1003)->enabled || view.Find(1008)->enabled);
    EXPECT_TRUE(view.Find(1004)->enabled && view.Find(1006)->enabled);
    EXPECT_TRUE(view.Find(1042)->visible);
    EXPECT_FALSE(view.Find(1042)->enabled);
    EXPECT_EQ(view.Find(1042)->checked, noInitialAuth);
    EXPECT_EQ(view.focus, 1004);
    EXPECT_TRUE(view.hasSmallIcon);
  }
}

// Each case first clicks 1000, so the second click is a real change, then clicks the tested radio,
// then Cancel (2). afterStep[1] is the view after that second click, with exactly the clicked
// radio checked.
TEST_F(CredentialsDialogTest, RadioButtonsSetTheFieldsInServerMode) {
  const struct {
    int id;
    std::vector<int> enabled, disabled;
    int focus;
  } cases[] = {
      {1000, {1003, 1008}, {1004, 1006, 1005, 1007, 1042}, 1003},
      {1002, {1042}, {1003, 1008, 1004, 1006, 1005, 1007}, 1002},
      {1001, {1004, 1006, 1005, 1007}, {1003, 1008, 1042}, 1004},
  };
  for (const auto& c : cases) {
    const std::string steps = "click 1000\nclick " + std::to_string(c.id) + "\nclick 2\n";
    EXPECT_EQ(Run(false, steps.c_str()), 2);
    ASSERT_GE(Record().afterStep.size(), 2u);
    const platform::ScriptedView& view = Record().afterStep[1];
    for (int radio : {1000, 1001, 1002}) EXPECT_EQ(view.Find(radio)->checked, radio == c.id);
    for (int id : c.enabled) EXPECT_TRUE(view.Find(id)->enabled) << c.id << " " << id;
    for (int id : c.disabled) EXPECT_FALSE(view.Find(id)->enabled) << c.id << " " << id;
    EXPECT_EQ(view.focus, c.focus) << c.id;  // Kerberos leaves the focus on the clicked button
  }
}

// The dialog is built by hand from template 510 with 1 as its creation value. Check box 1042 ends
// up hidden, as it is in proxy mode.
TEST_F(CredentialsDialogTest, RadioCommandsDoNothingInProxyMode) {
  platform::UseUiScript("");
  RegisterLogoHeaderClass();
  const platform::DialogTemplate* server = platform::FindDialogTemplate(510);
  platform::Dialog* dialog = platform::CreateDialog(*server, CredentialsDlgProc, 1);
  ASSERT_NE(dialog, nullptr);
  for (int id : {1000, 1001, 1002}) {
    platform::DialogEvent command;
    command.kind = platform::DialogEvent::Command;
    command.id = id;
    // A radio command is not handled in this mode, so Deliver returns false and no radio becomes
    // checked.
    EXPECT_FALSE(dialog->Deliver(command));
    EXPECT_FALSE(dialog->IsButtonChecked(id));
  }
  EXPECT_TRUE(dialog->Find(1003)->enabled);
  EXPECT_FALSE(dialog->Find(1042)->visible);
  // After Destroy, the loop must end with Quit.
  dialog->Destroy();
  int code = -1;
  EXPECT_EQ(platform::RunUntilQuit(code), platform::LoopEnd::Quit);
}

// Each case lists, in order, every expected error box as a pair of text id and caption id. The
// wide strings are what the context must hold afterwards.
struct StoreCase {
  const char* name;
  bool proxyMode;
  const char* steps;
  int result;
  std::vector<std::pair<unsigned, unsigned>> messages;  // text id, caption id
  const wchar_t* proxyUser;
  const wchar_t* proxyPassword;
  const wchar_t* userName;
  const wchar_t* password;
  const wchar_t* apiKey;
  bool basicAuth;
  bool kerberosAuth;
  bool noInitialAuth;
};

// Names and API keys lose surrounding blanks, while passwords are kept as typed. For example,
// "type 1006   " types two blanks after the separator, and L"  " is stored. A refused field shows
// an error box, and the dialog stays open for the next step. Nothing is stored unless OK succeeds.
TEST_F(CredentialsDialogTest, OkStoresValidFieldsAndRefusesTheRest) {
  const StoreCase cases[] = {
      {"proxy trimmed user, Enter",
       true,
       "type 1004   bob \ntype 1006 pw\nkey Enter\n",
       1,
       {},
       L"bob",
       L"pw",
       L"",
       L"",
       L"",
       false,
       false,
       false},
      {"proxy password of blanks",
       true,
       "type 1004 bob\ntype 1006   \nclick 1\n",
       1,
       {},
       L"bob",
       L"  ",
       L"",
       L"",
       L"",
       false,
       false,
       false},
      {"proxy blank user",
       true,
       "type 1004    \nclick 1\nmessage ok\nkey Escape\n",
       2,
       {{1014, 1020}},
       L"",
       L"",
       L"",
       L"",
       L"",
       false,
       false,
       false},
      {"proxy user kept, then password",
       true,
       "type 1004 bob\nclick 1\nmessage ok\ntype 1006 pw\nclick 1\n",
       1,
       {{1015, 1020}},
       L"bob",
       L"pw",
       L"",
       L"",
       L"",
       false,
       false,
       false},
      {"basic",
       false,
       "type 1004  ann \ntype 1006 s 3\nkey Enter\n",
       1,
       {},
       L"",
       L"",
       L"ann",
       L"s 3",
       L"",
       true,
       false,
       false},
      {"basic without user",
       false,
       "type 1006 pw\nclick 1\nmessage ok\nclick 2\n",
       2,
       {{1010, 1019}},
       L"",
       L"",
       L"",
       L"",
       L"",
       true,
       false,
       false},
      {"basic without password",
       false,
       "type 1004 ann\nclick 1\nmessage ok\nclose\n",
       2,
       {{1013, 1019}},
       L"",
       L"",
       L"ann",
       L"",
       L"",
       true,
       false,
       false},
      {"api key",
       false,
       "click 1000\ntype 1003  k1,k2 \nclick 1\n",
       1,
       {},
       L"",
       L"",
       L"",
       L"",
       L"k1,k2",
       false,
       false,
       false},
      {"api key of blanks",
       false,
       "click 1000\ntype 1003    \nclick 1\nmessage ok\nclick 2\n",
       2,
       {{1017, 1018}},
       L"",
       L"",
       L"",
       L"",
       L"",
       false,
       false,
       false},
      {"kerberos, check box chosen",
       false,
       "click 1002\nclick 1042\nclick 1\n",
       1,
       {},
       L"",
       L"",
       L"",
       L"",
       L"",
       false,
       true,
       true},
  };
  for (const StoreCase& c : cases) {
    // Each case gets a fresh context, so values stored by one case cannot satisfy the next. An
    // empty `fault` means the script ran to its end as written.
    qortest::ScopedLauncherContext fresh;
    LauncherContext& context = fresh.Get();
    EXPECT_EQ(Run(c.proxyMode, c.steps), c.result) << c.name;
    EXPECT_EQ(Record().fault, L"") << c.name;
    ASSERT_EQ(Record().messages.size(), c.messages.size()) << c.name;
    for (size_t i = 0; i < c.messages.size(); ++i) {
      const platform::ScriptedMessage& shown = Record().messages[i];
      EXPECT_EQ(shown.text, Text(c.messages[i].first)) << c.name;
      EXPECT_EQ(shown.caption, Text(c.messages[i].second)) << c.name;
      EXPECT_EQ(shown.icon, platform::MessageIcon::Error) << c.name;
      // Every error box is owned by the dialog's window, whose caption the record also keeps.
      EXPECT_TRUE(shown.owned) << c.name;
      EXPECT_EQ(shown.ownerCaption, L"Velantis Client Launcher") << c.name;
    }
    EXPECT_EQ(context.proxyUser, c.proxyUser) << c.name;
    EXPECT_EQ(context.proxyPassword, c.proxyPassword) << c.name;
    EXPECT_EQ(context.userName, c.userName) << c.name;
    EXPECT_EQ(context.password, c.password) << c.name;
    EXPECT_EQ(context.apiKey, c.apiKey) << c.name;
    EXPECT_EQ(context.basicAuth, c.basicAuth) << c.name;
    EXPECT_EQ(context.kerberosAuth, c.kerberosAuth) << c.name;
    EXPECT_EQ(context.noInitialAuth, c.noInitialAuth) << c.name;
  }
}

// Every form of cancel gives 2. The result is -1 when the script fails, runs out, meets an error
// box it has no "message" step for, or clicks 1042, which proxy mode hides.
TEST_F(CredentialsDialogTest, EveryWayOutEndsTheLoop) {
  const struct {
    const char* steps;
    int result;
  } cases[] = {
      {"key Escape\n", 2},
      {"click 2\n", 2},
      {"close\n", 2},
      {"key Tab\nkey Tab\nkey Tab\nkey Enter\n", 2},  // Tab to Cancel: Enter presses it
      {"fail\n", -1},
      {"", -1},                       // no step left
      {"click 1\nkey Escape\n", -1},  // a message box nobody expected
      {"click 1042\n", -1},           // hidden in proxy mode
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Run(true, c.steps), c.result) << c.steps;
  }
  // A second dialog in the same run works like the first.
  EXPECT_EQ(Run(true, "type 1004 u\ntype 1006 p\nkey Enter\n"), 1);
  EXPECT_EQ(Run(false, "type 1004 u\ntype 1006 p\nkey Enter\n"), 1);
}

// With QOR_TEST_UI set to "none" and the back end reset, the dialog is not shown at all. It
// returns 2 and logs a single line, and the earlier log is taken first so only that line remains.
TEST_F(CredentialsDialogTest, NoBackEndIsCancelEvenAfterAnAcceptedDialog) {
  EXPECT_EQ(Run(true, "type 1004 u\ntype 1006 p\nkey Enter\n"), 1);
  log_.Take();
  qortest::ScopedEnv env;
  env.Set("QOR_TEST_UI", "none");
  platform::ResetUiBackEnd();
  EXPECT_EQ(ShowCredentialsDialog(nullptr, true), 2);
  EXPECT_EQ(log_.Take(),
            L"Credentials dialog not shown (no display and no terminal); taken as Cancel.\n");
}

// The -1 text is resource 1009 plus a "Proxy:" line. Control characters in the host or port are
// written as \x with two upper-case hex digits. An empty port drops ":port", and an empty host
// drops the whole line.
TEST_F(CredentialsDialogTest, ProxyPromptNamesTheProxy) {
  const struct {
    const char* host;
    const wchar_t* port;
    std::wstring prompt;
  } cases[] = {
      {"proxy.example", L"8080", Text(1009) + L"\nProxy: proxy.example:8080"},
      {"proxy.example", L"", Text(1009) + L"\nProxy: proxy.example"},
      {"evil\nhost", L"1\x1b", Text(1009) + L"\nProxy: evil\\x0Ahost:1\\x1B"},
      {"", L"8080", Text(1009)},
  };
  for (const auto& c : cases) {
    context_.proxyHost = c.host;
    context_.proxyPort = c.port;
    EXPECT_EQ(Run(true, "key Escape\n"), 2);
    ASSERT_EQ(Record().shown.size(), 1u);
    EXPECT_EQ(Record().shown[0].Find(-1)->text, c.prompt) << c.host;
  }
}

}  // namespace
