// The built launcher asking for missing credentials at the console: a terminal with echo off for
// the password, piped answers, no answers, and a signal during the hidden read. Standard output
// is a pipe in every run: the prompts go to the controlling terminal, else standard error.
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include "tests/support/fixture_server.h"
#include "tests/support/sandbox.h"
#include "tests/support/sandbox_files.h"

namespace {

using qortest::Edition;
using qortest::TerminalStep;

constexpr char kUserPrompt[] = "Please enter Username: ";
constexpr char kPasswordPrompt[] = "Please enter Password: ";
// Distinctive enough that finding it anywhere means it leaked.
constexpr char kTypedPassword[] = "Typed-Secret-7Q";

class PromptsEndToEnd : public ::testing::Test {
 protected:
  std::vector<std::string> Verify(std::vector<std::string> extra = {}) const {
    std::vector<std::string> args = {"-action", "verify", "-url",
                                     "http://127.0.0.1:" + std::to_string(server_.HttpPort())};
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
  }

  void SetUp() override {
    sandbox_.Secret(kTypedPassword);
    ASSERT_TRUE(server_.Ready());
  }
  void TearDown() override { EXPECT_TRUE(server_.Requests().empty()); }

  qortest::FixtureServer server_{""};
  qortest::Sandbox sandbox_;
};

TEST_F(PromptsEndToEnd, PasswordIsReadWithEchoOffAndNeverShown) {
  const qortest::RunResult result = qortest::RunLauncherDialogue(
      sandbox_, Edition::Main64, Verify({"-username", "u"}),
      {TerminalStep{kPasswordPrompt, true, std::string(kTypedPassword) + "\n"}});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.terminal, std::string(kPasswordPrompt) + "\r\n");
  EXPECT_TRUE(result.echoOn);
  EXPECT_TRUE(qortest::FilesHolding(sandbox_, kTypedPassword).empty());
}

TEST_F(PromptsEndToEnd, UserNameIsEchoedAsTyped) {
  const qortest::RunResult result = qortest::RunLauncherDialogue(
      sandbox_, Edition::Main64, Verify(),
      {TerminalStep{kUserPrompt, false, "\xC3\xBC\n"},
       TerminalStep{kPasswordPrompt, true, std::string(kTypedPassword) + "\n"}});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(result.terminal, std::string(kUserPrompt) + "\xC3\xBC\r\n" + kPasswordPrompt + "\r\n");
  EXPECT_TRUE(result.echoOn);
}

TEST_F(PromptsEndToEnd, PipedAnswersAndNoAnswers) {
  const std::string bothPrompts = std::string(kUserPrompt) + kPasswordPrompt + "\n";
  const struct {
    std::string input;
    int exitCode;
  } cases[] = {
      {"\n\nu\npw\n", 0},  // first round empty, second complete
      {"", 2},             // nothing to read: both rounds empty
  };
  for (const auto& c : cases) {
    qortest::Sandbox sandbox;
    const qortest::RunResult result =
        qortest::RunLauncher(sandbox, Edition::Main64, Verify(), {}, c.input);
    EXPECT_EQ(result.exitCode, c.exitCode) << c.input;
    EXPECT_EQ(result.out, "") << c.input;
    EXPECT_TRUE(result.err.starts_with(bothPrompts + bothPrompts)) << c.input << result.err;
  }
}

TEST_F(PromptsEndToEnd, SignalDuringTheHiddenReadLeavesEchoOn) {
  const qortest::RunResult result = qortest::RunLauncherDialogue(
      sandbox_, Edition::Main64, Verify(),
      {TerminalStep{kUserPrompt, false, "u\n"}, TerminalStep{kPasswordPrompt, true, "p", SIGINT}});
  EXPECT_EQ(result.signal, SIGINT);
  EXPECT_TRUE(result.echoOn);
}

}  // namespace
