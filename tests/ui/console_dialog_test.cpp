// The credentials dialog asked at a terminal when no window can be shown: the form, a refusal
// and a second form, hidden passwords, and the end of input as Cancel.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/sandbox.h"

namespace {

using qortest::RunProgramDialogue;
using qortest::RunResult;

// These two header lines come before the proxy form in the terminal transcript.
const std::string kProxyForm =
    "Velantis Client Launcher\nPlease provide credentials to the Proxy Server.\n";

TEST(ConsoleDialogTest, ProxyFormAcceptedWithTheKnownUser) {
  qortest::Sandbox sandbox;
  // Each step is the prompt to wait for, whether the entry is hidden, and the bytes typed. The
  // empty line at "[bob]" keeps the offered user, as the report "result 1 bob s e" shows, with the
  // blank inside the password kept.
  const RunResult result =
      RunProgramDialogue(sandbox, QOR_DIALOG_PROBE, {"proxy", "bob"},
                         {{"Username: [bob] ", false, "\n"}, {"Password: ", true, "s e\n"}});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(qortest::TerminalLines(result), kProxyForm + "Username: [bob] \nPassword: \n");
  EXPECT_EQ(result.out, "\nresult 1 bob s e\n");
  EXPECT_EQ(result.err, "");
  EXPECT_TRUE(result.echoOn);
}

TEST(ConsoleDialogTest, RefusalAsksTheFormAgain) {
  qortest::Sandbox sandbox;
  // A Basic choice with an empty password is refused with a message, and the whole form appears
  // again. The second pass picks k and answers y to connecting with no authentication first.
  const RunResult result = RunProgramDialogue(sandbox, QOR_DIALOG_PROBE, {"server"},
                                              {{"[b]: ", false, "\n"},
                                               {"Username: ", false, "ann\n"},
                                               {"Password: ", true, "\n"},
                                               {"Please provide user password.", false, ""},
                                               {"[b]: ", false, "k\n"},
                                               {"[y/N]: ", false, "y\n"}});
  EXPECT_EQ(result.exitCode, 1);
  const std::string serverForm =
      "Velantis Client Launcher\nPlease provide authentication to the QOR Server.\n\nProvide "
      "command line authentication options to skip this dialog.\n"
      "Authentication: a = API key, b = Basic, k = Kerberos [b]: ";
  EXPECT_EQ(qortest::TerminalLines(result),
            serverForm +
                "\nUsername: ann\nPassword: \nBasic authentication: Please provide user "
                "password.\n" +
                serverForm + "k\nConnect with no authentication first [y/N]: y\n");
  // There are three blanks after "ann" because the password and the API key stay empty. The flags
  // show Kerberos and no-initial set, and Basic not set.
  EXPECT_EQ(result.out, "\nresult 1 ann   kerberos noinitial\n");
  EXPECT_TRUE(result.echoOn);
}

// The end-of-input character "\x04" is typed either at the user prompt or at the hidden password.
// Both must give result 2 with echo on again.
TEST(ConsoleDialogTest, EndOfInputIsCancelWithEchoBackOn) {
  const std::vector<std::vector<qortest::TerminalStep>> cases = {
      {{"Username: ", false, "\x04"}},
      {{"Username: ", false, "u\n"}, {"Password: ", true, "\x04"}},
  };
  for (const auto& steps : cases) {
    qortest::Sandbox sandbox;
    const RunResult result = RunProgramDialogue(sandbox, QOR_DIALOG_PROBE, {"proxy"}, steps);
    EXPECT_EQ(result.exitCode, 2) << steps.size();
    // The check uses ends_with because the form text comes first. After "result 2" the proxy user
    // and password are both empty.
    EXPECT_TRUE(result.out.ends_with("\nresult 2  \n")) << result.out;
    EXPECT_TRUE(result.echoOn) << steps.size();
  }
}

}  // namespace
