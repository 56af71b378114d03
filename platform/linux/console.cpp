// Console output through narrow stdio, prompts kept off a redirected standard output, the one
// standard-input line reader, and the terminal echo switch with its signal safety net.
#include "platform/console.h"

#include <fcntl.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "platform/linux/errno_codes.h"
#include "platform/linux/unique_fd.h"

namespace platform {
namespace {

constexpr int kEchoSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
constexpr size_t kSignalCount = sizeof kEchoSignals / sizeof kEchoSignals[0];

// Set while SetStdinEcho holds off an echo that was on; the handlers it replaced.
bool g_echoHeldOff = false;
struct sigaction g_previous[kSignalCount];
bool g_replaced[kSignalCount] = {};

// A user who interrupts a password entry must not be left with a silent terminal.
void RestoreEchoAndEnd(int signalNumber) {
  termios settings;
  if (tcgetattr(STDIN_FILENO, &settings) == 0) {
    settings.c_lflag |= ECHO;
    tcsetattr(STDIN_FILENO, TCSANOW, &settings);
  }
  struct sigaction fallback = {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  sigaction(signalNumber, &fallback, nullptr);
  // Still blocked here: delivered with the default action as soon as the handler returns.
  raise(signalNumber);
}

void InstallEchoHandlers() {
  struct sigaction handler = {};
  handler.sa_handler = RestoreEchoAndEnd;
  sigemptyset(&handler.sa_mask);
  for (size_t i = 0; i < kSignalCount; ++i) {
    g_replaced[i] = false;
    if (sigaction(kEchoSignals[i], nullptr, &g_previous[i]) != 0) continue;
    if (g_previous[i].sa_handler == SIG_IGN) continue;
    g_replaced[i] = sigaction(kEchoSignals[i], &handler, nullptr) == 0;
  }
}

void RestoreHandlers() {
  for (size_t i = 0; i < kSignalCount; ++i) {
    if (g_replaced[i]) sigaction(kEchoSignals[i], &g_previous[i], nullptr);
    g_replaced[i] = false;
  }
}

struct FreeBytes {
  void operator()(char* bytes) const { std::free(bytes); }
};

}  // namespace

void WriteStdout(std::string_view utf8) { std::fwrite(utf8.data(), 1, utf8.size(), stdout); }

void WriteStderr(std::string_view utf8) { std::fwrite(utf8.data(), 1, utf8.size(), stderr); }

bool IsTerminal(StandardStream stream) {
  switch (stream) {
    case StandardStream::Input:
      return isatty(STDIN_FILENO) == 1;
    case StandardStream::Output:
      return isatty(STDOUT_FILENO) == 1;
    case StandardStream::Error:
      return isatty(STDERR_FILENO) == 1;
  }
  return false;
}

void FlushConsole() {
  std::fflush(stdout);
  std::fflush(stderr);
}

void WritePrompt(std::string_view utf8, StandardStream atTerminal) {
  FlushConsole();
  if (!IsTerminal(StandardStream::Output)) {
    // Opened for each prompt: there are few, and none is on a hot path.
    const UniqueFd terminal(open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC));
    if (terminal.Get() >= 0) {
      size_t written = 0;
      while (written < utf8.size()) {
        const ssize_t n = write(terminal.Get(), utf8.data() + written, utf8.size() - written);
        if (n > 0) {
          written += static_cast<size_t>(n);
        } else if (n < 0 && errno != EINTR) {
          break;
        }
      }
      // A terminal that took nothing (hung up) leaves the question to standard error.
      if (written > 0 || utf8.empty()) return;
    }
    atTerminal = StandardStream::Error;
  }
  if (atTerminal == StandardStream::Error) {
    WriteStderr(utf8);
  } else {
    WriteStdout(utf8);
  }
  FlushConsole();
}

int StdinEcho(bool& on) {
  on = false;
  termios settings;
  if (tcgetattr(STDIN_FILENO, &settings) != 0) return ErrorFromErrno(errno);
  on = (settings.c_lflag & ECHO) != 0;
  return 0;
}

int SetStdinEcho(bool on) {
  termios settings;
  if (tcgetattr(STDIN_FILENO, &settings) != 0) return ErrorFromErrno(errno);
  const bool wasOn = (settings.c_lflag & ECHO) != 0;
  if (on) {
    settings.c_lflag |= ECHO;
  } else {
    settings.c_lflag &= ~static_cast<tcflag_t>(ECHO);
  }
  // The handlers go in before echo goes off and come out after it is back on, so no signal
  // finds the terminal silent without them.
  const bool holdOff = !on && wasOn && !g_echoHeldOff;
  if (holdOff) InstallEchoHandlers();
  if (tcsetattr(STDIN_FILENO, TCSANOW, &settings) != 0) {
    const int error = ErrorFromErrno(errno);
    if (holdOff) RestoreHandlers();
    return error;
  }
  if (holdOff) g_echoHeldOff = true;
  if (on && g_echoHeldOff) {
    RestoreHandlers();
    g_echoHeldOff = false;
  }
  return 0;
}

std::optional<std::string> ReadStdinLine() {
  constexpr size_t kGrowth = 4096;
  std::unique_ptr<char, FreeBytes> buffer;
  size_t capacity = 0;
  size_t length = 0;
  int c = 0;
  while ((c = std::fgetc(stdin)) != EOF && c != '\n') {
    if (length == capacity) {
      char* grown = static_cast<char*>(std::realloc(buffer.get(), capacity + kGrowth));
      if (grown == nullptr) return std::nullopt;
      static_cast<void>(buffer.release());
      buffer.reset(grown);
      capacity += kGrowth;
    }
    buffer.get()[length++] = static_cast<char>(c);
  }
  // Windows text mode reads CR LF as a line feed.
  if (c == '\n' && length > 0 && buffer.get()[length - 1] == '\r') --length;
  return length == 0 ? std::string() : std::string(buffer.get(), length);
}

}  // namespace platform
