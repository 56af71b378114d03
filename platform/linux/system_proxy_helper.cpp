// The system proxy lookup run in a child process with a deadline and a memory bound.
#include "platform/linux/system_proxy_helper.h"

#include <fcntl.h>
#include <poll.h>
#include <proxy.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/child_process.h"
#include "platform/linux/child_spawn.h"
#include "platform/linux/proc_files.h"
#include "platform/load_guard.h"
#include "platform/loaded_modules.h"
#include "platform/process.h"
#include "platform/test_hooks.h"
#include "platform/text.h"

extern char** environ;

namespace platform {
namespace {

// argv[0] of the helper: no path a user or a launcher passes on looks like it.
constexpr std::string_view kHelperName = "qorlauncher-system-proxy-lookup";

// Enough for every proxy the caller reads (it keeps 255 bytes of the list).
constexpr size_t kMaxAnswerBytes = 4096;

// The helper's status when it found a foreign module.
constexpr int kForeignModuleStatus = 5;

// How often the helper's memory is looked at while the caller waits.
constexpr auto kStep = std::chrono::milliseconds(20);

constexpr std::array<std::string_view, 6> kProxyVariables = {
    "http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "no_proxy", "NO_PROXY",
};

// What the lookup reads besides the proxy variables: the home and the desktop's settings, which
// libproxy asks through the desktop's tools and session bus.
constexpr std::array<std::string_view, 11> kLookupVariables = {
    "HOME",
    "PATH",
    "USER",
    "TMPDIR",
    "DISPLAY",
    "WAYLAND_DISPLAY",
    "DESKTOP_SESSION",
    "GNOME_DESKTOP_SESSION_ID",
    "KDE_FULL_SESSION",
    "KDE_SESSION_VERSION",
    "DBUS_SESSION_BUS_ADDRESS",
};

bool KeptForLookup(std::string_view name) {
  if (name.starts_with("XDG_")) return true;
#if defined(QOR_TEST_HOOKS)
  // The module check reads the same settings as its caller.
  if (name.starts_with("QOR_TEST_")) return true;
#endif
  return std::find(kLookupVariables.begin(), kLookupVariables.end(), name) !=
         kLookupVariables.end();
}

// Only what the lookup needs: nothing that steers the loader or libproxy's modules
// (LD_LIBRARY_PATH, PX_MODULE_PATH and the like) reaches the helper, and the proxy variables
// come from the copies the launcher saved before clearing them, which no transfer or client
// ever sees.
std::vector<std::string> HelperEnvironment() {
  std::vector<std::string> environment;
  for (char** item = environ; item != nullptr && *item != nullptr; ++item) {
    const std::string_view text = *item;
    if (KeptForLookup(text.substr(0, text.find('=')))) environment.emplace_back(text);
  }
  for (const std::string_view name : kProxyVariables) {
    const std::string saved = std::string(name) + "_QORSAVED";
    if (const char* value = getenv(saved.c_str())) {
      environment.push_back(std::string(name) + "=" + value);
    }
  }
  return environment;
}

// A positive whole number from the test hook `name`, else `fallback`.
size_t HookOr(std::wstring_view name, size_t fallback) {
  const std::optional<std::uint64_t> value = TestHookNumber(name);
  return value && *value != 0 ? static_cast<size_t>(*value) : fallback;
}

// Seven numbers on one line.
constexpr size_t kStatmLimit = 256;

// The child's resident memory in bytes; 0 when it cannot be read (the child already gone).
size_t ResidentBytes(int pid) {
  std::string text;
  if (ReadProcFile("/proc/" + std::to_string(pid) + "/statm", kStatmLimit, text) != 0) return 0;
  unsigned long size = 0;
  unsigned long resident = 0;
  if (std::sscanf(text.c_str(), "%lu %lu", &size, &resident) != 2) return 0;
  return static_cast<size_t>(resident) * static_cast<size_t>(sysconf(_SC_PAGESIZE));
}

class Pipe {
 public:
  Pipe() {
    if (pipe2(ends_, O_CLOEXEC) != 0) ends_[0] = ends_[1] = -1;
  }
  ~Pipe() {
    CloseWriteEnd();
    if (ends_[0] >= 0) close(ends_[0]);
  }
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;

  bool Open() const { return ends_[0] >= 0; }
  int ReadEnd() const { return ends_[0]; }
  int WriteEnd() const { return ends_[1]; }
  void CloseWriteEnd() {
    if (ends_[1] >= 0) close(ends_[1]);
    ends_[1] = -1;
  }

 private:
  int ends_[2] = {-1, -1};
};

// Ends the child at once and reaps it.
void Kill(ChildProcess& child) {
  kill(child.Id(), SIGKILL);
  int exitCode = 0;
  WaitForExit(child, exitCode);
}

std::string Seconds(std::chrono::seconds seconds) { return std::to_string(seconds.count()) + " s"; }

// The helper's first byte names the lookup, the rest is MapLibproxyAnswer's list.
ProxyLookup ReadAnswer(const std::string& text, std::string& answer) {
  answer = text.empty() ? std::string() : text.substr(1);
  if (text.starts_with('P')) return ProxyLookup::Found;
  if (text.starts_with('N')) return ProxyLookup::NoProxy;
  answer.clear();
  return ProxyLookup::Failed;
}

void WriteAll(int fd, std::string_view text) {
  for (size_t written = 0; written < text.size();) {
    const ssize_t n = write(fd, text.data() + written, text.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) _exit(1);
    written += static_cast<size_t>(n);
  }
}

// The descriptor the helper answers on.
int g_answer = -1;

// Ends the helper with `module` in place of an answer.
void RefuseInHelper(const std::wstring& module) {
  WriteAll(g_answer, "R" + EncodeUtf8(module).substr(0, kMaxAnswerBytes - 1));
  _exit(kForeignModuleStatus);
}

// A module `foreignModule` names ends the helper.
void RefuseForeignModule(std::wstring (*foreignModule)()) {
  if (foreignModule == nullptr) return;
  if (const std::wstring module = foreignModule(); !module.empty()) RefuseInHelper(module);
}

[[noreturn]] void RunHelper(const char* url, const char* parent, std::wstring (*foreignModule)(),
                            LoadJudge trustedLoad) {
  // A helper outliving its caller would go on with whatever the script does.
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (std::to_string(getppid()) != parent) _exit(1);
  const rlimit noCore = {0, 0};
  setrlimit(RLIMIT_CORE, &noCore);
  // The answer goes out on a descriptor of its own; nothing libproxy or a script prints can
  // mix into it.
  g_answer = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
  const int null = open("/dev/null", O_RDWR | O_CLOEXEC);
  if (g_answer < 0 || null < 0) _exit(1);
  for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) dup2(null, fd);

  // Checked as the launcher checks itself: at start, every library as it loads, once
  // libproxy's modules are loaded, and after the script ran.
  RefuseForeignModule(foreignModule);
  if (trustedLoad != nullptr) GuardLibraryLoads(trustedLoad, RefuseInHelper);
  // The factory is never freed: the process ends right after, the engine's threads with it.
  pxProxyFactory* factory = px_proxy_factory_new();
  if (factory == nullptr) _exit(1);
  RefuseForeignModule(foreignModule);
  char** proxies = px_proxy_factory_get_proxies(factory, url);
  RefuseForeignModule(foreignModule);
  std::string list;
  const ProxyLookup lookup = MapLibproxyAnswer(proxies, list);
  std::string text(1, lookup == ProxyLookup::Found     ? 'P'
                      : lookup == ProxyLookup::NoProxy ? 'N'
                                                       : 'F');
  text += list.substr(0, kMaxAnswerBytes - 1);
  WriteAll(g_answer, text);
  _exit(0);
}

}  // namespace

void RunSystemProxyHelperIfAsked(int argc, char** argv, std::wstring (*foreignModule)(),
                                 bool (*trustedLoad)(const std::wstring& path)) {
  if (argc != 3 || argv[0] == nullptr || std::string_view(argv[0]) != kHelperName) return;
  RunHelper(argv[1], argv[2], foreignModule, trustedLoad);
}

ProxyLookup LookUpInHelper(const std::string& url, std::string& answer) {
  answer.clear();
  const std::chrono::seconds limit(
      HookOr(L"SYSTEM_PROXY_DEADLINE_S", static_cast<size_t>(kSystemProxyDeadlineSeconds)));
  const size_t memoryMiB = HookOr(L"SYSTEM_PROXY_MEMORY_MB", kSystemProxyMemoryBytes >> 20);
  const auto deadline = std::chrono::steady_clock::now() + limit;
  Pipe pipe;
  if (!pipe.Open()) {
    answer = "no pipe for the helper (" + std::string(std::strerror(errno)) + ")";
    return ProxyLookup::Abandoned;
  }
  // The path as the loader and memory checkers see it; /proc/self/exe itself would start a
  // checker's own program in place of this one.
  const std::string program = EncodeUtf8(ExecutablePath());
  const std::vector<std::string> environment = HelperEnvironment();
  ChildProcess child;
  const int started =
      SpawnChild(program, {std::string(kHelperName), url, std::to_string(ProcessId())},
                 &environment, std::string(), StartMode::Attached, child, pipe.WriteEnd());
  pipe.CloseWriteEnd();
  if (started != 0) {
    answer = "the helper did not start (error " + std::to_string(started) + ")";
    return ProxyLookup::Abandoned;
  }

  std::string text;
  for (bool open = true; open;) {
    if (ResidentBytes(child.Id()) > (memoryMiB << 20)) {
      Kill(child);
      answer = "it used more than " + std::to_string(memoryMiB) + " MiB";
      return ProxyLookup::Abandoned;
    }
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) {
      Kill(child);
      answer = "no answer within " + Seconds(limit);
      return ProxyLookup::Abandoned;
    }
    const auto wait = std::min<std::chrono::steady_clock::duration>(kStep, deadline - now);
    pollfd watch = {pipe.ReadEnd(), POLLIN, 0};
    const int ready = poll(
        &watch, 1, static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(wait).count()));
    if (ready <= 0) continue;
    char buffer[1024];
    const ssize_t n = read(pipe.ReadEnd(), buffer, sizeof(buffer));
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) {
      open = false;
    } else if (text.size() < kMaxAnswerBytes) {
      text.append(buffer, std::min(static_cast<size_t>(n), kMaxAnswerBytes - text.size()));
    }
  }
  // The answer is complete; the helper ends right after writing it.
  const auto left =
      std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  int exitCode = 0;
  if (WaitForExitBounded(child, 1, std::max(1, static_cast<int>(left.count())), exitCode) != 0 ||
      exitCode == 259) {
    Kill(child);
    answer = "no answer within " + Seconds(limit);
    return ProxyLookup::Abandoned;
  }
  if (exitCode == kForeignModuleStatus && text.starts_with('R')) {
    const std::wstring module = DecodeUtf8(text.substr(1));
    if (const auto refuse = GetModuleLoadGuard().foreignInHelper) refuse(module);
    answer = "the helper loaded " + text.substr(1) + ", outside the folders trusted for libraries";
    return ProxyLookup::Abandoned;
  }
  if (exitCode != 0 || text.empty()) {
    answer = "the helper ended without an answer (status " + std::to_string(exitCode) + ")";
    return ProxyLookup::Abandoned;
  }
  return ReadAnswer(text, answer);
}

}  // namespace platform
