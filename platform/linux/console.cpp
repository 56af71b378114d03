// Console output through narrow stdio.
#include "platform/console.h"

#include <unistd.h>

#include <cstdio>

namespace platform {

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

}  // namespace platform
