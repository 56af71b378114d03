// The prompts in a process of their own at a pseudo-terminal, as a user meets them: on the
// terminal (standard output is a pipe here), what it echoes, and echo back on however the
// password entry ends.
#include <gtest/gtest.h>

#include <csignal>
#include <string>

#include "tests/support/sandbox.h"

namespace {

using qortest::RunProgramDialogue;
using qortest::RunResult;
using qortest::TerminalStep;

// This probe reports on standard error, as the result, the name and the password separated by
// blanks. The terminal shows the name echoed with "\r\n", while the password line shows only the
// line end.
TEST(PromptDialogueTest, NameIsEchoedPasswordIsNot) {
  qortest::Sandbox sandbox;
  const RunResult result = RunProgramDialogue(sandbox, QOR_PROMPT_PROBE, {"user"},
                                              {{"Please enter Username: ", false, "\xC3\xBC\n"},
                                               {"Please enter Password: ", true, "pw\n"}});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "1 \xC3\xBC pw");
  EXPECT_EQ(result.terminal, "Please enter Username: \xC3\xBC\r\nPlease enter Password: \r\n");
  EXPECT_TRUE(result.echoOn);
}

TEST(PromptDialogueTest, EndOfInputAtThePasswordLeavesEchoOn) {
  qortest::Sandbox sandbox;
  const RunResult result = RunProgramDialogue(sandbox, QOR_PROMPT_PROBE, {"proxy"},
                                              {{"Please enter Proxy Username: ", false, "pu\n"},
                                               {"Please enter Proxy password: ", true, "\x04"}});
  // Input ends at the password, so the result is 2. The user "pu" is kept and the password is
  // empty, which explains the trailing blank in "2 pu ".
  EXPECT_EQ(result.exitCode, 2);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(qortest::TerminalLines(result),
            "Please enter Proxy Username: pu\nPlease enter Proxy password: \n");
  EXPECT_EQ(result.err, "2 pu ");
  EXPECT_TRUE(result.echoOn);
}

TEST(PromptDialogueTest, SignalDuringThePasswordEndsTheRunWithEchoOn) {
  // Each signal arrives after "p" is typed at the hidden entry. The run must end by that signal,
  // print nothing, and leave the terminal's echo on.
  for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP}) {
    qortest::Sandbox sandbox;
    const RunResult result =
        RunProgramDialogue(sandbox, QOR_PROMPT_PROBE, {"user"},
                           {{"Please enter Username: ", false, "u\n"},
                            {"Please enter Password: ", true, "p", signalNumber}});
    EXPECT_EQ(result.signal, signalNumber);
    EXPECT_EQ(result.out, "") << signalNumber;
    EXPECT_EQ(result.err, "") << signalNumber;
    // The transcript stops at the password prompt with no line end, because none was typed before
    // the signal.
    EXPECT_EQ(result.terminal, "Please enter Username: u\r\nPlease enter Password: ")
        << signalNumber;
    EXPECT_TRUE(result.echoOn) << signalNumber;
  }
}

}  // namespace
