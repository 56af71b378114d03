// The console line reader (with echo off for hidden entries on a terminal) and the three
// credential prompts: what they show, what they store, what they return.
#include "ui/console_prompts.h"

#include <gtest/gtest.h>

#include <string>

#include "context/launcher_context.h"
#include "tests/support/console_input.h"

namespace {

// Each input is read twice, once visible and once hidden. Standard input is a byte stream here,
// not a terminal, so hidden must switch nothing, and both echo fields stay cleared. A CR before LF
// is dropped. Input with no final line feed, or empty input, still returns what was read. The
// 5000-byte line checks that long lines come back whole, and UTF-8 bytes pass through unchanged.
TEST(ReadConsoleLineTest, ReadsLinesAsTyped) {
  const struct {
    const char* name;
    std::string input;
    std::string line;
  } cases[] = {
      {"plain", "abc\nnext\n", "abc"},
      {"CR LF", "abc\r\nnext\r\n", "abc"},
      {"end of input without line feed", "abc", "abc"},
      {"nothing", "", ""},
      {"5000 bytes", std::string(5000, 'x') + "\n", std::string(5000, 'x')},
      {"UTF-8 kept as bytes", "\xC3\xA9\xE2\x82\xAC\xF0\x9D\x84\x9E\n", "é€𝄞"},
  };
  for (const bool hidden : {false, true}) {
    for (const auto& c : cases) {
      LauncherContext context;
      qortest::StdinBytes input(c.input);
      EXPECT_EQ(context.ReadConsoleLine(hidden), c.line) << c.name;
      // Not a terminal: nothing was switched.
      EXPECT_FALSE(context.consoleEchoOff) << c.name;
      EXPECT_EQ(context.savedConsoleMode, 0u) << c.name;
    }
  }
}

// The typed line must not come back as echo, echo must be on again afterwards, and the context
// must hold no pending state. In the second case the first "\x04" hands over "pw" without a line
// feed, and the second reads as end of input.
TEST(ReadConsoleLineTest, HiddenEntryOnATerminalIsNotEchoed) {
  const struct {
    const char* name;
    std::string typed;
    std::string line;
  } cases[] = {{"line", "pw\n", "pw"}, {"end of input", "pw\x04\x04", "pw"}};
  for (const auto& c : cases) {
    qortest::PseudoTerminal terminal;
    LauncherContext context;
    terminal.TypeOnceEchoOff(c.typed);
    EXPECT_EQ(context.ReadConsoleLine(true), c.line) << c.name;
    EXPECT_TRUE(terminal.TypistSawEchoOff()) << c.name;
    EXPECT_EQ(terminal.TakeEchoed(), "") << c.name;
    EXPECT_TRUE(terminal.EchoOn()) << c.name;
    EXPECT_FALSE(context.consoleEchoOff) << c.name;
    EXPECT_EQ(context.savedConsoleMode, 0u) << c.name;
  }
}

// When echo was already off before the read, the reader leaves it off and records nothing in the
// context.
TEST(ReadConsoleLineTest, EchoAlreadyOffIsLeftOff) {
  qortest::PseudoTerminal terminal;
  terminal.SetEcho(false);
  terminal.Type("pw\n");
  LauncherContext context;
  EXPECT_EQ(context.ReadConsoleLine(true), "pw");
  EXPECT_FALSE(terminal.EchoOn());
  EXPECT_FALSE(context.consoleEchoOff);
  EXPECT_EQ(context.savedConsoleMode, 0u);
}

// Echo is held off here, with consoleEchoOff true and a saved mode of 4. A visible read first
// turns echo back on and then clears both fields.
TEST(ReadConsoleLineTest, VisibleEntryRestoresAHeldEcho) {
  qortest::PseudoTerminal terminal;
  terminal.SetEcho(false);
  terminal.Type("name\n");
  LauncherContext context;
  context.consoleEchoOff = true;
  context.savedConsoleMode = 4;
  EXPECT_EQ(context.ReadConsoleLine(false), "name");
  EXPECT_TRUE(terminal.EchoOn());
  EXPECT_FALSE(context.consoleEchoOff);
  EXPECT_EQ(context.savedConsoleMode, 0u);
}

// Runs `prompt` with `input` on standard input; what it wrote to standard error. Standard
// output, captured, is not a terminal and the tests have none: prompts go to standard error.
template <typename Prompt>
std::string Shown(const std::string& input, Prompt prompt) {
  // StdinBytes is set up before the prompt runs. Standard output is captured only to check that
  // nothing is written there.
  qortest::StdinBytes stdinBytes(input);
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  prompt();
  const std::string shown = testing::internal::GetCapturedStderr();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  return shown;
}

// Both prompts are always shown, and both fields are overwritten, replacing "old" even with empty
// input. The result is 1 only when the name and the password are both non-empty, otherwise 2. Only
// the password prompt is followed by a line feed.
TEST(PromptUserCredentialsTest, AlwaysAsksBothAndReplaces) {
  const struct {
    std::string input;
    int result;
    std::wstring userName;
    std::wstring password;
  } cases[] = {
      {"u\npw\n", 1, L"u", L"pw"},
      {"\npw\n", 2, L"", L"pw"},
      {"u\n", 2, L"u", L""},
      {"", 2, L"", L""},
      {"\xC3\xA9\n\xE2\x82\xAC\xF0\x9D\x84\x9E\r\n", 1, L"é", L"€𝄞"},
  };
  for (const auto& c : cases) {
    LauncherContext context;
    context.userName = L"old";
    context.password = L"old";
    int result = 0;
    EXPECT_EQ(Shown(c.input, [&] { result = PromptUserCredentials(context); }),
              "Please enter Username: Please enter Password: \n")
        << c.input;
    EXPECT_EQ(result, c.result) << c.input;
    EXPECT_EQ(context.userName, c.userName) << c.input;
    EXPECT_EQ(context.password, c.password) << c.input;
  }
}

// On a pseudo-terminal only the name comes back as echo, ending in "\r\n", and the password is not
// echoed. The prompts themselves still go to standard error, not to the terminal.
TEST(PromptUserCredentialsTest, OnATerminalTheNameIsEchoedAndThePasswordNot) {
  qortest::PseudoTerminal terminal;
  terminal.Type("\xC3\xBC\n");
  terminal.TypeOnceEchoOff("pw\n");
  LauncherContext context;
  testing::internal::CaptureStderr();
  EXPECT_EQ(PromptUserCredentials(context), 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Please enter Username: Please enter Password: \n");
  EXPECT_TRUE(terminal.TypistSawEchoOff());
  EXPECT_EQ(terminal.TakeEchoed(), "\xC3\xBC\r\n");
  EXPECT_TRUE(terminal.EchoOn());
  EXPECT_EQ(context.userName, L"ü");
  EXPECT_EQ(context.password, L"pw");
}

// A known value is not asked again: with both known, nothing is shown and the result is 1. An
// empty typed user ends at once with result 2, without asking for the password, so "pp" is never
// read. An empty password also gives 2.
TEST(PromptProxyCredentialsTest, AsksOnlyForWhatIsMissing) {
  const struct {
    const char* name;
    std::wstring knownUser;
    std::wstring knownPassword;
    std::string input;
    std::string shown;
    int result;
    std::wstring user;
    std::wstring password;
  } cases[] = {
      {"both asked", L"", L"", "pu\npp\n",
       "Please enter Proxy Username: Please enter Proxy password: \n", 1, L"pu", L"pp"},
      {"empty user ends at once", L"", L"", "\npp\n", "Please enter Proxy Username: ", 2, L"", L""},
      {"empty password", L"", L"", "pu\n\n",
       "Please enter Proxy Username: Please enter Proxy password: \n", 2, L"pu", L""},
      {"known user", L"ku", L"", "pp\n", "Please enter Proxy password: \n", 1, L"ku", L"pp"},
      {"known password", L"", L"kp", "pu\n", "Please enter Proxy Username: ", 1, L"pu", L"kp"},
      {"both known", L"ku", L"kp", "", "", 1, L"ku", L"kp"},
      {"non-ASCII", L"", L"", "\xC3\xA9\n\xF0\x9D\x84\x9E\n",
       "Please enter Proxy Username: Please enter Proxy password: \n", 1, L"é", L"𝄞"},
  };
  for (const auto& c : cases) {
    LauncherContext context;
    context.proxyUser = c.knownUser;
    context.proxyPassword = c.knownPassword;
    int result = 0;
    EXPECT_EQ(Shown(c.input, [&] { result = PromptProxyCredentials(context); }), c.shown) << c.name;
    EXPECT_EQ(result, c.result) << c.name;
    EXPECT_EQ(context.proxyUser, c.user) << c.name;
    EXPECT_EQ(context.proxyPassword, c.password) << c.name;
  }
}

// The given UTF-8 values are stored as they are, and only empty ones are asked for. Both fields
// are replaced, "old" included. A value asked for and left empty stays empty. The "ignored" input
// shows that nothing is read when both are given.
TEST(PromptCredentialsTest, AsksForTheEmptyOnesAndStoresBoth) {
  const struct {
    const char* name;
    std::string givenUser;
    std::string givenPassword;
    std::string input;
    std::string shown;
    std::wstring user;
    std::wstring password;
  } cases[] = {
      {"both given", "u", "p", "ignored\n", "", L"u", L"p"},
      {"user asked", "", "p", "me\n", "Please enter Username: ", L"me", L"p"},
      {"password asked", "u", "", "pw\n", "Please enter Password: \n", L"u", L"pw"},
      {"both asked, still empty", "", "", "", "Please enter Username: Please enter Password: \n",
       L"", L""},
      {"UTF-8 given and typed", "\xC3\xA9", "", "\xE2\x82\xAC\n", "Please enter Password: \n", L"é",
       L"€"},
  };
  for (const auto& c : cases) {
    LauncherContext context;
    context.userName = L"old";
    context.password = L"old";
    EXPECT_EQ(Shown(c.input, [&] { PromptCredentials(context, c.givenUser, c.givenPassword); }),
              c.shown)
        << c.name;
    EXPECT_EQ(context.userName, c.user) << c.name;
    EXPECT_EQ(context.password, c.password) << c.name;
  }
}

}  // namespace
