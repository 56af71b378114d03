// Starting another program as a child process and waiting for it to end.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform {

// How a started child relates to the caller.
enum class StartMode {
  // Waited for: keeps the caller's standard streams and session. An inherited "ignore" of
  // SIGCHLD is reset to the default first, as it would lose the child's status.
  Attached,
  // Not waited for: its own session, and standard streams that are not terminals read from
  // and write to /dev/null, so the child never holds a caller's pipe open.
  Detached,
};

// A started child. Closes its descriptor at destruction; never kills the child.
class ChildProcess {
 public:
  ChildProcess() = default;
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ChildProcess(ChildProcess&& other) noexcept;
  ChildProcess& operator=(ChildProcess&& other) noexcept;

  // The child's process id; 0 before a start or after the child was reaped.
  int Id() const { return pid_; }

 private:
  friend int SpawnChild(const std::string&, const std::vector<std::string>&,
                        const std::vector<std::string>*, const std::string&, StartMode,
                        ChildProcess&, int);
  friend int WaitForExit(ChildProcess&, int&);
  friend int WaitForExitBounded(ChildProcess&, int, int, int&);
  void Release();

  int pid_ = 0;
  int pidFd_ = -1;
};

// Starts `program` (no search along PATH; a relative path is taken from the current folder)
// with the arguments SplitArgumentText(argumentText) after argv[0], in `workingFolder` (empty:
// the current folder), with the caller's environment (loader entries a restart left out put
// back: platform/self_restart.h UserEnvironment), default signal dispositions, an empty
// signal mask and no descriptor above 2. 0, or the code (also set as LastError): 267 a working
// folder that is missing or not a folder, 2 no such program, 3 a path through a non-folder, 5
// no permission, 8 no memory, 32 a program being written, 193 not an executable format, 206
// argument list too long, else the errno table's code.
int StartProcess(std::wstring_view program, std::wstring_view argumentText,
                 std::wstring_view workingFolder, StartMode mode, ChildProcess& child);

// Starts `program` as StartProcess above does, but with `arguments` as its whole argument
// vector (argv[0] included, as given; empty: the program's path) and with `environment`
// ("NAME=value" items) in place of the caller's environment.
int StartProcess(std::wstring_view program, const std::vector<std::wstring>& arguments,
                 const std::vector<std::wstring>& environment, std::wstring_view workingFolder,
                 StartMode mode, ChildProcess& child);

// Opens a web address in the user's browser: `url` must begin with "http://" or "https://"
// (ASCII case ignored), else 87 and nothing starts; then "xdg-open" found along PATH starts,
// detached and with the environment StartProcess gives, with `url` as its one argument, and is not
// waited for. 0 when started, else the errno table's code (2: no xdg-open), also set as LastError.
int OpenWebAddress(std::wstring_view url);

// The arguments of a Windows command line after the program name, by the C runtime's rules:
// blanks and tabs separate; 2n backslashes and a quote give n backslashes and toggle quoting;
// 2n+1 backslashes and a quote give n backslashes and a literal quote; other backslashes are
// literal; "" inside quotes is a literal quote; "" alone is an empty argument; an unclosed
// quote runs to the end.
std::vector<std::wstring> SplitArgumentText(std::wstring_view text);

// Waits until the child ends (retrying after signals): 0 with `exitCode` = its exit status, or
// 128 + the signal number that ended it; else the error code (also set as LastError).
int WaitForExit(ChildProcess& child, int& exitCode);

// Waits for the child in steps of `stepMs`, counting only the steps that end by time-out, at
// most `timeouts` of them: 0 with `exitCode` as WaitForExit gives it, or 259 when the child
// still runs; else the error code (also set as LastError).
int WaitForExitBounded(ChildProcess& child, int timeouts, int stepMs, int& exitCode);

}  // namespace platform
