// Standard input: the one line reader and the terminal echo switch with its signal safety net.
#include "platform/console.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <string>

#include "tests/support/console_input.h"

namespace {

TEST(ReadStdinLineTest, ReadsOneLineAtATime) {
  const struct {
    const char* name;
    std::string input;
    std::string first;
    std::string second;
  } cases[] = {
      {"line feeds", "one\ntwo\n", "one", "two"},
      {"CR LF read as a line feed", "one\r\ntwo\r\n", "one", "two"},
      {"a lone CR is text", "a\rb\nc\r", "a\rb", "c\r"},
      {"end of input without line feed", "last", "last", ""},
      {"empty lines", "\n\n", "", ""},
      {"bytes as given", std::string("\xC3\xA9\0x\xFF\n", 6), std::string("\xC3\xA9\0x\xFF", 5),
       ""},
      {"longer than one growth step", std::string(5000, 'p') + "\nq", std::string(5000, 'p'), "q"},
  };
  for (const auto& c : cases) {
    qortest::StdinBytes input(c.input);
    EXPECT_EQ(platform::ReadStdinLine(), c.first) << c.name;
    EXPECT_EQ(platform::ReadStdinLine(), c.second) << c.name;
  }
}

TEST(StdinEchoTest, NotATerminalSwitchesNothing) {
  qortest::StdinBytes input("x\n");
  bool on = true;
  EXPECT_EQ(platform::StdinEcho(on), 6);
  EXPECT_FALSE(on);
  EXPECT_EQ(platform::SetStdinEcho(false), 6);
  EXPECT_EQ(platform::ReadStdinLine(), "x");
}

TEST(StdinEchoTest, SwitchesEchoOnlyAndKeepsTypedAheadInput) {
  qortest::PseudoTerminal terminal;
  bool on = false;
  EXPECT_EQ(platform::StdinEcho(on), 0);
  EXPECT_TRUE(on);
  terminal.Type("ahead\n");
  EXPECT_EQ(terminal.WaitForEcho("ahead\r\n"), "ahead\r\n");
  EXPECT_EQ(platform::SetStdinEcho(false), 0);
  EXPECT_EQ(platform::StdinEcho(on), 0);
  EXPECT_FALSE(on);
  terminal.Type("silent\n");
  EXPECT_EQ(platform::ReadStdinLine(), "ahead");
  EXPECT_EQ(platform::ReadStdinLine(), "silent");
  EXPECT_EQ(terminal.TakeEchoed(), "");
  EXPECT_EQ(platform::SetStdinEcho(true), 0);
  EXPECT_TRUE(terminal.EchoOn());
  terminal.Type("loud\n");
  EXPECT_EQ(platform::ReadStdinLine(), "loud");
  EXPECT_EQ(terminal.WaitForEcho("loud\r\n"), "loud\r\n");
}

// Ends the process with `signalNumber` while echo is held off; no core file for SIGQUIT.
void HoldEchoOffAndRaise(int signalNumber) {
  const rlimit noCore = {0, 0};
  setrlimit(RLIMIT_CORE, &noCore);
  if (platform::SetStdinEcho(false) != 0) std::_Exit(3);
  raise(signalNumber);
  std::_Exit(4);
}

TEST(StdinEchoDeathTest, SignalWhileEchoIsHeldOffRestoresItAndEnds) {
  GTEST_FLAG_SET(death_test_style, "fast");
  for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    qortest::PseudoTerminal terminal;
    EXPECT_EXIT(HoldEchoOffAndRaise(signalNumber), testing::KilledBySignal(signalNumber), "")
        << signalNumber;
    EXPECT_TRUE(terminal.EchoOn()) << signalNumber;
  }
}

TEST(StdinEchoTest, IgnoredSignalStaysIgnoredAndHandlersGoBack) {
  qortest::PseudoTerminal terminal;
  struct sigaction ignore = {};
  ignore.sa_handler = SIG_IGN;
  struct sigaction saved = {};
  sigaction(SIGTERM, &ignore, &saved);
  ASSERT_EQ(platform::SetStdinEcho(false), 0);
  raise(SIGTERM);
  EXPECT_FALSE(terminal.EchoOn());
  ASSERT_EQ(platform::SetStdinEcho(true), 0);
  struct sigaction now = {};
  sigaction(SIGTERM, &saved, &now);
  EXPECT_EQ(now.sa_handler, SIG_IGN);
  sigaction(SIGINT, nullptr, &now);
  EXPECT_EQ(now.sa_handler, SIG_DFL);
}

TEST(StdinEchoTest, EchoOffBeforehandIsNotHeld) {
  qortest::PseudoTerminal terminal;
  terminal.SetEcho(false);
  ASSERT_EQ(platform::SetStdinEcho(false), 0);
  struct sigaction now = {};
  sigaction(SIGINT, nullptr, &now);
  EXPECT_EQ(now.sa_handler, SIG_DFL);
}

}  // namespace
