// Standard input: the one line reader and the terminal echo switch with its signal safety net;
// where a prompt goes.
#include "platform/console.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "tests/support/console_input.h"

namespace {

// Each case feeds its bytes to standard input and reads two lines. A CR is dropped only when a
// line feed follows it, so "a\rb\nc\r" gives "a\rb" and then "c\r". A read at end of input returns
// "", as the second read of "last" shows. A NUL and bytes that are not UTF-8 come back unchanged.
// A 5000-byte line still comes back whole.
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

// With standard input not a terminal, both the query and the switch return 6 and report echo as
// off. The queued line can still be read afterwards.
TEST(StdinEchoTest, NotATerminalSwitchesNothing) {
  qortest::StdinBytes input("x\n");
  // Starts true, so the check below shows that StdinEcho wrote false rather than leaving the value
  // alone.
  bool on = true;
  EXPECT_EQ(platform::StdinEcho(on), 6);
  EXPECT_FALSE(on);
  EXPECT_EQ(platform::SetStdinEcho(false), 6);
  EXPECT_EQ(platform::ReadStdinLine(), "x");
}

TEST(StdinEchoTest, SwitchesEchoOnlyAndKeepsTypedAheadInput) {
  qortest::PseudoTerminal terminal;
  // Starts false, so the check below shows that StdinEcho wrote true.
  bool on = false;
  EXPECT_EQ(platform::StdinEcho(on), 0);
  EXPECT_TRUE(on);
  terminal.Type("ahead\n");
  // The test waits for the echo before switching echo off, so "ahead" is known to be queued. The
  // two reads below then show that switching echo off did not throw away typed-ahead input.
  EXPECT_EQ(terminal.WaitForEcho("ahead\r\n"), "ahead\r\n");
  EXPECT_EQ(platform::SetStdinEcho(false), 0);
  EXPECT_EQ(platform::StdinEcho(on), 0);
  EXPECT_FALSE(on);
  terminal.Type("silent\n");
  EXPECT_EQ(platform::ReadStdinLine(), "ahead");
  EXPECT_EQ(platform::ReadStdinLine(), "silent");
  // Nothing was echoed for "silent" while echo was off, even though the line was read back intact.
  EXPECT_EQ(terminal.TakeEchoed(), "");
  EXPECT_EQ(platform::SetStdinEcho(true), 0);
  // Checked at the terminal's own settings, not only through the library's query.
  EXPECT_TRUE(terminal.EchoOn());
  terminal.Type("loud\n");
  EXPECT_EQ(platform::ReadStdinLine(), "loud");
  EXPECT_EQ(terminal.WaitForEcho("loud\r\n"), "loud\r\n");
}

// Ends the process with `signalNumber` while echo is held off; no core file for SIGQUIT.
void HoldEchoOffAndRaise(int signalNumber) {
  // A zero core limit keeps SIGQUIT, whose default action dumps core, from leaving a core file.
  const rlimit noCore = {0, 0};
  setrlimit(RLIMIT_CORE, &noCore);
  // Exit code 3 marks a failed switch, and exit code 4 marks a raise that returned. KilledBySignal
  // fails on either, so only death by the signal itself passes.
  if (platform::SetStdinEcho(false) != 0) std::_Exit(3);
  raise(signalNumber);
  std::_Exit(4);
}

TEST(StdinEchoDeathTest, SignalWhileEchoIsHeldOffRestoresItAndEnds) {
  // The "fast" style forks and runs the statement directly in the child, which inherits this
  // iteration's terminal.
  GTEST_FLAG_SET(death_test_style, "fast");
  for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    qortest::PseudoTerminal terminal;
    EXPECT_EXIT(HoldEchoOffAndRaise(signalNumber), testing::KilledBySignal(signalNumber), "")
        << signalNumber;
    // The child died by the signal, yet echo is on again. So the handler put up while echo was
    // held off restored echo and still let the signal end the process.
    EXPECT_TRUE(terminal.EchoOn()) << signalNumber;
  }
}

// SIGTERM is ignored before echo is switched off. The raise below must then leave the process
// running with echo still off, because no handler took over the ignored signal. After echo is back
// on, SIGTERM is still ignored and SIGINT is back at its default.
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
  // Puts back the saved disposition and, in the same call, reads the one in force, which must
  // still be SIG_IGN.
  sigaction(SIGTERM, &saved, &now);
  EXPECT_EQ(now.sa_handler, SIG_IGN);
  sigaction(SIGINT, nullptr, &now);
  EXPECT_EQ(now.sa_handler, SIG_DFL);
}

// When echo was already off, switching it off holds nothing, so no SIGINT handler is put in place.
TEST(StdinEchoTest, EchoOffBeforehandIsNotHeld) {
  qortest::PseudoTerminal terminal;
  terminal.SetEcho(false);
  ASSERT_EQ(platform::SetStdinEcho(false), 0);
  struct sigaction now = {};
  sigaction(SIGINT, nullptr, &now);
  EXPECT_EQ(now.sa_handler, SIG_DFL);
}

// A pseudo-terminal whose master end the test reads.
struct Pty {
  // O_NOCTTY keeps the test process from taking this terminal as its controlling one. Any failure
  // aborts, since nothing after this works without the terminal.
  Pty() {
    master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) std::abort();
    name = ptsname(master);
    // Non-blocking, so Drain stops once nothing is queued instead of waiting forever on the
    // master.
    fcntl(master, F_SETFL, O_NONBLOCK);
  }
  ~Pty() { close(master); }
  Pty(const Pty&) = delete;
  Pty& operator=(const Pty&) = delete;
  int master = -1;
  std::string name;
};

// Reads until read returns 0 (end of a pipe whose write ends are all closed) or -1 (nothing queued
// on a non-blocking master).
std::string Drain(int fd) {
  std::string text;
  char buffer[256];
  ssize_t n = 0;
  while ((n = read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(n));
  return text;
}

struct PromptSeen {
  std::string out;
  std::string err;
  std::string controlling;  // what the controlling terminal showed
};

// WritePrompt("Q? ") in a child of its own session: with or without a controlling terminal,
// standard output a pipe or a terminal of its own, standard error a pipe.
PromptSeen PromptIn(bool controllingTerminal, bool outputTerminal,
                    platform::StandardStream atTerminal) {
  Pty controlling;
  Pty output;
  int out[2];
  int err[2];
  // Both pipes are made before the fork, so the child inherits their write ends.
  if (pipe(out) != 0 || pipe(err) != 0) std::abort();
  const pid_t pid = fork();
  if (pid == 0) {
    // As a new session leader the child has no controlling terminal; it gets one only from the
    // open below.
    setsid();
    // A session leader opening a terminal without O_NOCTTY takes it as its controlling one.
    if (controllingTerminal && open(controlling.name.c_str(), O_RDWR) < 0) _exit(3);
    const int outFd = outputTerminal ? open(output.name.c_str(), O_RDWR | O_NOCTTY) : out[1];
    if (dup2(outFd, 1) < 0 || dup2(err[1], 2) < 0) _exit(4);
    platform::WritePrompt("Q? ", atTerminal);
    // _exit keeps the forked child from running exit handlers or test teardown in the parent's
    // copy of the state.
    _exit(0);
  }
  // The parent closes its own write ends, without which Drain on the blocking pipes would never
  // see end of input.
  close(out[1]);
  close(err[1]);
  int status = 0;
  // The child has exited before any draining starts, so everything it wrote is already queued.
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  PromptSeen seen = {outputTerminal ? Drain(output.master) : Drain(out[0]), Drain(err[0]),
                     Drain(controlling.master)};
  close(out[0]);
  close(err[0]);
  return seen;
}

// When standard output is a terminal, the prompt goes to the chosen stream. When output is
// redirected, the prompt goes to the controlling terminal whichever stream was chosen. With no
// controlling terminal it falls back to standard error.
TEST(WritePromptTest, AtATerminalAsAlwaysElseNeverOnStandardOutput) {
  using platform::StandardStream;
  const struct {
    const char* name;
    bool controllingTerminal;
    bool outputTerminal;
    StandardStream atTerminal;
    PromptSeen seen;
  } cases[] = {
      {"output a terminal", true, true, StandardStream::Output, {"Q? ", "", ""}},
      {"output a terminal, form on error", true, true, StandardStream::Error, {"", "Q? ", ""}},
      {"output redirected", true, false, StandardStream::Output, {"", "", "Q? "}},
      {"output redirected, form", true, false, StandardStream::Error, {"", "", "Q? "}},
      {"output redirected, no terminal", false, false, StandardStream::Output, {"", "Q? ", ""}},
  };
  for (const auto& c : cases) {
    const PromptSeen seen = PromptIn(c.controllingTerminal, c.outputTerminal, c.atTerminal);
    EXPECT_EQ(seen.out, c.seen.out) << c.name;
    EXPECT_EQ(seen.err, c.seen.err) << c.name;
    EXPECT_EQ(seen.controlling, c.seen.controlling) << c.name;
  }
}

}  // namespace
