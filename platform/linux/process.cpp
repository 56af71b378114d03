// Process facts and the immediate exit.
#include "platform/process.h"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/console.h"
#include "platform/text.h"

namespace platform {

std::wstring ExecutablePath() {
  // readlink reports no needed size: grow until the target fits.
  std::vector<char> buffer(PATH_MAX);
  for (;;) {
    const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n < 0) return std::wstring();
    // A count equal to the buffer size may mean the target was truncated, so only a strictly
    // smaller count is trusted; otherwise the buffer doubles and the read is retried.
    if (static_cast<size_t>(n) < buffer.size()) {
      return DecodeUtf8(std::string_view(buffer.data(), static_cast<size_t>(n)));
    }
    buffer.resize(buffer.size() * 2);
  }
}

int ProcessId() { return static_cast<int>(getpid()); }

std::wstring CurrentFolder() {
  std::vector<char> buffer(PATH_MAX);
  for (;;) {
    if (getcwd(buffer.data(), buffer.size()) != nullptr) return DecodeUtf8(buffer.data());
    // ERANGE means the buffer was too small; any other failure, such as a removed folder, gives an
    // empty string.
    if (errno != ERANGE) return std::wstring();
    buffer.resize(buffer.size() * 2);
  }
}

namespace {

std::vector<std::string>& KeptArguments() {
  static std::vector<std::string> arguments;
  return arguments;
}

}  // namespace

void KeepArgumentBytes(int argc, const char* const* argv) {
  std::vector<std::string>& kept = KeptArguments();
  kept.clear();
  // The bytes are copied so they outlive argv. Copying stops at argc or the first null entry, and
  // each call replaces what earlier calls kept.
  for (int i = 0; i < argc && argv[i] != nullptr; ++i) kept.emplace_back(argv[i]);
}

const std::vector<std::string>& ArgumentBytes() { return KeptArguments(); }

// Only LC_CTYPE changes; if C.UTF-8 is unavailable, setlocale fails and the locale stays as it
// was.
void InitProcessLocale() { std::setlocale(LC_CTYPE, "C.UTF-8"); }

void ExitNow(int code) {
  FlushConsole();
  // _exit runs no atexit handlers and flushes no stdio buffers, so the console is flushed first.
  _exit(code);
}

}  // namespace platform
