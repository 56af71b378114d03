// Console output through narrow stdio.
#include "platform/console.h"

#include <cstdio>

namespace platform {

void WriteStdout(std::string_view utf8) { std::fwrite(utf8.data(), 1, utf8.size(), stdout); }

void WriteStderr(std::string_view utf8) { std::fwrite(utf8.data(), 1, utf8.size(), stderr); }

void FlushConsole() {
  std::fflush(stdout);
  std::fflush(stderr);
}

}  // namespace platform
