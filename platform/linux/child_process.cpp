// Child processes through posix_spawn, waited for with waitpid or a pidfd; web addresses
// handed to xdg-open.
#include "platform/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>

#include "platform/last_error.h"
#include "platform/linux/child_spawn.h"
#include "platform/linux/errno_codes.h"
#include "platform/process.h"
#include "platform/self_restart.h"
#include "platform/text.h"

namespace platform {
namespace {

// Given as the exit code by WaitForExitBounded when the child is still running after every step.
constexpr int kStillActive = 259;
// Returned when a working folder is given but is not an existing folder.
constexpr int kBadWorkingFolder = 267;
constexpr int kInvalidParameter = 87;

// Records the code as the thread's LastError and returns it, so a caller can write `return
// Fail(code)`.
int Fail(int code) {
  SetLastError(code);
  return code;
}

// Maps the errno value through ErrorFromErrno before recording it.
int FailErrno(int errnoValue) { return Fail(ErrorFromErrno(errnoValue)); }

// stat follows symbolic links, so a link to a folder counts as a folder.
bool IsFolder(const std::string& path) {
  struct stat info = {};
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// A relative program is found from the current folder, as Windows does for an application name.
std::string ResolveProgram(std::wstring_view program) {
  // An empty path or an absolute one is used as given.
  if (program.empty() || program.front() == L'/') return EncodeUtf8(program);
  const std::wstring folder = CurrentFolder();
  // When the current folder is unknown, the relative path is left for posix_spawn to resolve
  // against the process's folder.
  if (folder.empty()) return EncodeUtf8(program);
  std::wstring absolute = folder;
  // A slash is added only when the folder lacks one, so "bin/tool" in "/" becomes "/bin/tool", and
  // in "/home/u" becomes "/home/u/bin/tool".
  if (absolute.back() != L'/') absolute.push_back(L'/');
  absolute.append(program);
  return EncodeUtf8(absolute);
}

// An inherited "ignore" for SIGCHLD makes the kernel reap the child and loses its status.
void KeepChildStatus() {
  struct sigaction current = {};
  // Only an inherited ignore is reset; an installed handler is left in place. The change lasts for
  // the whole process.
  if (sigaction(SIGCHLD, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) {
    signal(SIGCHLD, SIG_DFL);
  }
}

// Death by a signal is reported as 128 plus the signal number, so SIGKILL (9) gives 137.
int ExitCodeOf(int status) {
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return WEXITSTATUS(status);
}

// Owns the file actions and attributes that posix_spawn reads. They are initialised in the
// constructor and destroyed in the destructor, and copying is deleted, so a copy cannot destroy
// them twice.
class SpawnSettings {
 public:
  SpawnSettings() {
    posix_spawn_file_actions_init(&actions_);
    posix_spawnattr_init(&attributes_);
  }
  ~SpawnSettings() {
    posix_spawn_file_actions_destroy(&actions_);
    posix_spawnattr_destroy(&attributes_);
  }
  SpawnSettings(const SpawnSettings&) = delete;
  SpawnSettings& operator=(const SpawnSettings&) = delete;

  // Resets every signal to its default and unblocks all of them in the child, so it inherits no
  // ignored or blocked signals. The file actions run in the order they are added. The /dev/null
  // opens therefore come before the dup2 of `standardOutput`, which wins on descriptor 1. The
  // first failing step stops the rest and its errno value is returned.
  int Prepare(const std::string& folder, StartMode mode, int standardOutput = -1) {
    short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
    sigset_t all;
    sigset_t none;
    sigfillset(&all);
    sigemptyset(&none);
    int error = posix_spawnattr_setsigdefault(&attributes_, &all);
    if (error == 0) error = posix_spawnattr_setsigmask(&attributes_, &none);
    if (mode == StartMode::Detached) {
      flags |= POSIX_SPAWN_SETSID;
      for (int fd = 0; fd <= 2 && error == 0; ++fd) {
        // A standard stream that is a terminal stays connected in a detached child; the others go
        // to /dev/null.
        if (isatty(fd) == 1) continue;
        error = posix_spawn_file_actions_addopen(&actions_, fd, "/dev/null",
                                                 fd == 0 ? O_RDONLY : O_WRONLY, 0);
      }
    }
    if (error == 0 && standardOutput >= 0) {
      error = posix_spawn_file_actions_adddup2(&actions_, standardOutput, STDOUT_FILENO);
    }
    if (error == 0) error = posix_spawnattr_setflags(&attributes_, flags);
    if (error == 0 && !folder.empty()) {
      error = posix_spawn_file_actions_addchdir_np(&actions_, folder.c_str());
    }
    // Closes every descriptor from 3 up in the child, so the parent's other files and pidfds do
    // not leak into it. This runs last, after `standardOutput` has already been duplicated onto
    // descriptor 1.
    if (error == 0) error = posix_spawn_file_actions_addclosefrom_np(&actions_, 3);
    return error;
  }

  posix_spawn_file_actions_t* Actions() { return &actions_; }
  posix_spawnattr_t* Attributes() { return &attributes_; }

 private:
  posix_spawn_file_actions_t actions_;
  posix_spawnattr_t attributes_;
};

}  // namespace

ChildProcess::~ChildProcess() { Release(); }

// The moved-from object is left with pid 0 and descriptor -1, which the waits treat as having no
// child.
ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, 0)), pidFd_(std::exchange(other.pidFd_, -1)) {}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
  if (this != &other) {
    // Release closes only the pidfd: the old child is neither waited for nor stopped.
    Release();
    pid_ = std::exchange(other.pid_, 0);
    pidFd_ = std::exchange(other.pidFd_, -1);
  }
  return *this;
}

void ChildProcess::Release() {
  if (pidFd_ >= 0) close(pidFd_);
  pidFd_ = -1;
  pid_ = 0;
}

int SpawnChild(const std::string& program, const std::vector<std::string>& arguments,
               const std::vector<std::string>* environment, const std::string& folder,
               StartMode mode, ChildProcess& child, int standardOutput) {
  // Cleared first, so any failure below leaves `child` empty.
  child.Release();
  // posix_spawn reports a missing folder and a missing program alike (ENOENT).
  if (!folder.empty() && !IsFolder(folder)) return Fail(kBadWorkingFolder);

  // The strings are copied because argv and envp need non-const char pointers. These point into
  // the copies, which outlive the posix_spawn call.
  std::vector<std::string> argumentCopy = arguments;
  // An empty argument list still gives the child an argv[0]: the program's path.
  if (argumentCopy.empty()) argumentCopy.push_back(program);
  std::vector<char*> argv;
  for (std::string& argument : argumentCopy) argv.push_back(argument.data());
  argv.push_back(nullptr);
  // The caller's own environment may lack loader entries a restart left out for itself.
  std::vector<std::string> environmentCopy =
      environment != nullptr ? *environment : UserEnvironment();
  std::vector<char*> envp;
  for (std::string& item : environmentCopy) envp.push_back(item.data());
  envp.push_back(nullptr);

  SpawnSettings settings;
  if (const int error = settings.Prepare(folder, mode, standardOutput); error != 0) {
    return FailErrno(error);
  }
  // Done only for attached children, whose status is later collected by waitpid.
  if (mode == StartMode::Attached) KeepChildStatus();
  pid_t pid = 0;
  const int error = posix_spawn(&pid, program.c_str(), settings.Actions(), settings.Attributes(),
                                argv.data(), envp.data());
  if (error != 0) return FailErrno(error);
  // No pidfd is opened here; WaitForExitBounded opens one on first use.
  child.pid_ = static_cast<int>(pid);
  return 0;
}

int StartProcess(std::wstring_view program, std::wstring_view argumentText,
                 std::wstring_view workingFolder, StartMode mode, ChildProcess& child) {
  const std::string path = ResolveProgram(program);
  // argv[0] is the resolved path, followed by the split text, so `"x y" z` adds the arguments `x
  // y` and `z`. The environment is UserEnvironment.
  std::vector<std::string> arguments = {path};
  for (const std::wstring& argument : SplitArgumentText(argumentText)) {
    arguments.push_back(EncodeUtf8(argument));
  }
  return SpawnChild(path, arguments, nullptr, EncodeUtf8(workingFolder), mode, child);
}

int StartProcess(std::wstring_view program, const std::vector<std::wstring>& arguments,
                 const std::vector<std::wstring>& environment, std::wstring_view workingFolder,
                 StartMode mode, ChildProcess& child) {
  // Here `arguments` is the whole argv, including argv[0]. `environment` replaces the caller's
  // environment even when it is empty, because the pointer passed on is never null.
  std::vector<std::string> narrowArguments;
  for (const std::wstring& argument : arguments) narrowArguments.push_back(EncodeUtf8(argument));
  std::vector<std::string> narrowEnvironment;
  for (const std::wstring& item : environment) narrowEnvironment.push_back(EncodeUtf8(item));
  return SpawnChild(ResolveProgram(program), narrowArguments, &narrowEnvironment,
                    EncodeUtf8(workingFolder), mode, child);
}

int OpenWebAddress(std::wstring_view url) {
  const auto startsWith = [url](std::wstring_view scheme) {
    if (url.size() < scheme.size()) return false;
    for (size_t i = 0; i < scheme.size(); ++i) {
      const wchar_t c = url[i];
      if ((c >= L'A' && c <= L'Z' ? c - L'A' + L'a' : c) != scheme[i]) return false;
    }
    return true;
  };
  // Another scheme would let the address pick any program or handler.
  if (!startsWith(L"http://") && !startsWith(L"https://")) return Fail(kInvalidParameter);

  // posix_spawnp searches PATH for xdg-open. The child is detached and never waited for, so only a
  // failure to spawn is reported, never xdg-open's own result.
  std::string opener = "xdg-open";
  std::string address = EncodeUtf8(url);
  char* argv[] = {opener.data(), address.data(), nullptr};
  std::vector<std::string> environment = UserEnvironment();
  std::vector<char*> envp;
  for (std::string& item : environment) envp.push_back(item.data());
  envp.push_back(nullptr);
  SpawnSettings settings;
  if (const int error = settings.Prepare(std::string(), StartMode::Detached); error != 0) {
    return FailErrno(error);
  }
  pid_t pid = 0;
  const int error = posix_spawnp(&pid, opener.c_str(), settings.Actions(), settings.Attributes(),
                                 argv, envp.data());
  if (error != 0) return FailErrno(error);
  return 0;
}

int WaitForExit(ChildProcess& child, int& exitCode) {
  // A pid of 0 or less means there is no child: it was never started, was released, or was already
  // waited for. This is reported with ECHILD's code.
  if (child.pid_ <= 0) return FailErrno(ECHILD);
  int status = 0;
  pid_t reaped = 0;
  do {
    reaped = waitpid(child.pid_, &status, 0);
  } while (reaped < 0 && errno == EINTR);
  if (reaped < 0) return FailErrno(errno);
  // After reaping, the pid is released, so a later wait fails with ECHILD's code rather than
  // waiting on a pid the system may have reused.
  child.Release();
  exitCode = ExitCodeOf(status);
  return 0;
}

// Waits at most about `timeouts` × `stepMs` milliseconds: 10 steps of 100 ms is about one second.
// The pidfd becomes readable when the child exits.
int WaitForExitBounded(ChildProcess& child, int timeouts, int stepMs, int& exitCode) {
  if (child.pid_ <= 0) return FailErrno(ECHILD);
  if (child.pidFd_ < 0) {
    // The pidfd is opened once and kept in `child`, so repeated bounded waits reuse it until
    // Release closes it.
    const long fd = syscall(SYS_pidfd_open, child.pid_, 0);
    if (fd < 0) return FailErrno(errno);
    child.pidFd_ = static_cast<int>(fd);
  }
  // A poll interrupted by a signal does not count as a step; only polls that time out do.
  for (int counted = 0; counted < timeouts;) {
    pollfd watch = {child.pidFd_, POLLIN, 0};
    const int ready = poll(&watch, 1, stepMs);
    // Readable means the child has exited, so the blocking waitpid inside WaitForExit returns at
    // once.
    if (ready > 0) return WaitForExit(child, exitCode);
    if (ready == 0) {
      ++counted;
    } else if (errno != EINTR) {
      return FailErrno(errno);
    }
  }
  int status = 0;
  // A final check without blocking catches a child that ended after the last poll. With `timeouts`
  // at 0 the polling is skipped and only this check runs.
  const pid_t reaped = waitpid(child.pid_, &status, WNOHANG);
  if (reaped < 0) return FailErrno(errno);
  if (reaped == 0) {
    // A running child is not an error: it gives 0 with the still-active code and stays held, so
    // the caller may wait again.
    exitCode = kStillActive;
    return 0;
  }
  child.Release();
  exitCode = ExitCodeOf(status);
  return 0;
}

}  // namespace platform
