// Sandbox folders and launcher runs for end-to-end tests.
#include "tests/support/sandbox.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>

#include "tests/support/secret_sweep.h"

namespace qortest {
namespace fs = std::filesystem;

Sandbox::Sandbox() {
  // TMPDIR is used only when it is an absolute path; otherwise the sandbox goes under /tmp.
  const char* base = std::getenv("TMPDIR");
  std::string pattern =
      std::string(base != nullptr && *base == '/' ? base : "/tmp") + "/qor-sandbox-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  root = pattern;
  home = root + "/home";
  config = root + "/config";
  data = root + "/data";
  tmp = root + "/tmp";
  registry = root + "/registry";
  work = root + "/work";
  // create_directory without an error_code throws if a folder cannot be made, so construction
  // fails instead of leaving a partial sandbox.
  for (const std::string* folder : {&home, &config, &data, &tmp, &registry, &work}) {
    fs::create_directory(*folder);
  }
}

Sandbox::~Sandbox() {
  std::error_code ignored;
  // Folders a test made read-only must become writable again to be removed.
  for (auto it = fs::recursive_directory_iterator(root, ignored);
       it != fs::recursive_directory_iterator(); it.increment(ignored)) {
    fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
  }
  // Every call here takes an error_code, so the destructor never throws.
  fs::remove_all(root, ignored);
}

std::string Sandbox::Secret(const std::string& text) {
  // The 8-byte minimum is checked here. The text is returned so a caller can register and use it
  // in one expression, as member initializers do.
  if (text.size() < 8) throw std::invalid_argument("a secret needs 8 bytes or more: " + text);
  secrets.push_back(text);
  return text;
}

// Paths passed to SnapshotFiles as places where a registered secret may legitimately appear.
void Sandbox::AllowSecretsIn(const std::string& path) { secretsAllowedIn.push_back(path); }

// Sorted paths relative to root, folders included. Unlike the destructor, this throws on
// filesystem errors.
std::vector<std::string> Sandbox::ListAll() const {
  std::vector<std::string> entries;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    entries.push_back(fs::relative(entry.path(), root).string());
  }
  std::sort(entries.begin(), entries.end());
  return entries;
}

std::string LauncherPath(Edition edition) {
  return std::string(QOR_BUILD_DIR) + "/launcher/" +
         (edition == Edition::Compat32 ? "qorlauncherl" : "qorlauncher");
}

namespace {

void AddPassThrough(EnvList& env, const char* name) {
  // A sanitizer variable is copied only when the test process itself has it set.
  if (const char* value = std::getenv(name)) env.emplace_back(name, value);
}

// Closes a pipe end once; -1 marks it closed.
void CloseFd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

// A pseudo-terminal for the child's standard input and controlling terminal: the master end
// stays with the test, the child opens the slave end by `name`, and a copy of it stays with the
// test to read the echo flag after the child has ended.
struct Terminal {
  int master = -1;
  int slave = -1;
  std::string name;

  explicit Terminal(bool echo) {
    // O_NOCTTY keeps the test process from taking this terminal as its own controlling terminal.
    master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
      throw std::runtime_error("no pseudo-terminal");
    }
    name = ptsname(master);
    slave = open(name.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave < 0) throw std::runtime_error("pseudo-terminal slave");
    termios settings = {};
    tcgetattr(slave, &settings);
    if (echo) {
      settings.c_lflag |= ECHO;
    } else {
      settings.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    }
    // Echo is set on the slave before the child exists, so the child starts with it. Only the
    // child can change it afterward, and EchoOn reports that.
    tcsetattr(slave, TCSANOW, &settings);
    // A non-blocking master lets TakeShown stop when nothing is left, and lets Type see EAGAIN
    // instead of hanging.
    fcntl(master, F_SETFL, O_NONBLOCK);
  }
  ~Terminal() {
    CloseFd(slave);
    CloseFd(master);
  }
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  bool EchoOn() const {
    termios settings = {};
    return tcgetattr(slave, &settings) == 0 && (settings.c_lflag & ECHO) != 0;
  }

  void Type(const std::string& bytes) const {
    size_t written = 0;
    while (written < bytes.size()) {
      const ssize_t n = write(master, bytes.data() + written, bytes.size() - written);
      if (n > 0) {
        written += static_cast<size_t>(n);
      } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
        throw std::runtime_error("pseudo-terminal write");
      } else {
        // When the terminal buffer is full (EAGAIN), interrupted, or a write returns 0, Type waits
        // up to 100 ms for room and then tries again.
        pollfd room = {master, POLLOUT, 0};
        poll(&room, 1, 100);
      }
    }
  }

  // Appends what the terminal has shown so far.
  void TakeShown(std::string& shown) const {
    char buffer[4096];
    ssize_t n = 0;
    // Reading stops at the first read that yields nothing, which on this non-blocking fd means
    // nothing more is buffered.
    while ((n = read(master, buffer, sizeof buffer)) > 0) {
      shown.append(buffer, static_cast<size_t>(n));
    }
  }
};

// Pipes, a pseudo-terminal or a dialogue on it: one runner for every kind of input.
RunResult Run(const Sandbox& sandbox, const std::string& program,
              const std::vector<std::string>& args, const EnvList& extraEnv,
              const std::string& stdinText, Input input, const std::vector<TerminalStep>* steps,
              int limitSeconds = 30, const std::function<bool()>* killWhen = nullptr) {
  // The child's environment starts from these fixed values only. Apart from the sanitizer options
  // below, nothing else from the test's environment reaches it.
  EnvList env = {{"HOME", sandbox.home},
                 {"XDG_CONFIG_HOME", sandbox.config},
                 {"XDG_DATA_HOME", sandbox.data},
                 {"TMPDIR", sandbox.tmp},
                 {"QOR_TEST_REGISTRY_DIR", sandbox.registry},
                 {"PATH", "/usr/bin:/bin"}};
  AddPassThrough(env, "ASAN_OPTIONS");
  AddPassThrough(env, "UBSAN_OPTIONS");
  AddPassThrough(env, "LSAN_OPTIONS");
  for (const auto& [name, value] : extraEnv) {
    // An extra variable replaces any earlier entry of the same name. A later extraEnv entry
    // therefore beats an earlier one and beats the fixed values.
    std::erase_if(env, [&](const auto& pair) { return pair.first == name; });
    env.emplace_back(name, value);
  }
  std::vector<std::string> envText;
  for (const auto& [name, value] : env) envText.push_back(name + "=" + value);

  std::vector<char*> argv;
  // The pointers borrow from `program`, `args` and `envText`, which all outlive the spawn.
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (std::string& entry : envText) envp.push_back(entry.data());
  envp.push_back(nullptr);

  // Debug-verbose runs show secrets on purpose.
  bool debugVerbose = std::find(args.begin(), args.end(), "-dv") != args.end();
  std::error_code ignored;
  // The marker file can sit anywhere under the sandbox root, and the loop stops as soon as it is
  // found.
  for (auto it = fs::recursive_directory_iterator(sandbox.root, ignored);
       !debugVerbose && it != fs::recursive_directory_iterator(); it.increment(ignored)) {
    debugVerbose = it->path().filename() == ".qorlauncher-debugverbose";
  }
  // The sweep runs only when secrets are registered, and is skipped in debug-verbose runs unless
  // sandbox.sweepDebugVerbose asks for it.
  const bool sweep = !sandbox.secrets.empty() && (!debugVerbose || sandbox.sweepDebugVerbose);
  // The snapshot is taken before the run so that FindSecrets gets the files' state both before and
  // after.
  const FileSnapshot before =
      sweep ? SnapshotFiles(sandbox.root, sandbox.secretsAllowedIn) : FileSnapshot{};

  int in[2], out[2], err[2];
  // O_CLOEXEC keeps these pipes out of the child except for the copies placed on fds 0–2 by dup2.
  if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe failed");
  }
  std::unique_ptr<Terminal> terminal;
  if (input == Input::Terminal) {
    // Echo starts on only for a dialogue. Otherwise all of stdinText is typed into the terminal
    // before the child starts, and the unused pipe's write end is closed.
    terminal = std::make_unique<Terminal>(steps != nullptr);
    if (steps == nullptr) terminal->Type(stdinText);
    CloseFd(in[1]);
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Opened after the new session starts and without O_NOCTTY: it becomes the controlling
  // terminal. Whatever terminal started the tests is never the child's.
  if (terminal) {
    posix_spawn_file_actions_addopen(&actions, 0, terminal->name.c_str(), O_RDWR, 0);
  } else {
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  }
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  // The child starts in sandbox.work.
  posix_spawn_file_actions_addchdir_np(&actions, sandbox.work.c_str());
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  // The child runs in a new session, which lets it take the terminal opened above as its
  // controlling terminal.
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
  pid_t pid = 0;
  const int spawned =
      posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), envp.data());
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  // The test drops the child's pipe ends, so end-of-file on out and err arrives once the child and
  // anything that inherited them close them.
  CloseFd(in[0]);
  CloseFd(out[1]);
  CloseFd(err[1]);
  if (spawned != 0) {
    CloseFd(in[1]);
    CloseFd(out[0]);
    CloseFd(err[0]);
    throw std::runtime_error("posix_spawn failed for " + program);
  }

  RunResult result;
  size_t written = 0;
  size_t step = 0;
  size_t seenUpTo = 0;  // where the next step's text is looked for in the output
  // With no text to send, or with terminal input, the write end closes now and the child reads
  // end-of-file at once.
  if (stdinText.empty() || input == Input::Terminal) CloseFd(in[1]);
  fcntl(in[1], F_SETFL, O_NONBLOCK);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(limitSeconds);
  // The loop lasts until both stdout and stderr reach end-of-file, or until the deadline.
  while (out[0] >= 0 || err[0] >= 0) {
    // Go through every step whose conditions now hold.
    bool lookAgainSoon = false;
    // Each step's text is searched for only after the previous step's match. Two steps waiting for
    // "Password:" therefore need two prompts. A step with waitEchoOff also waits until the child
    // has turned echo off.
    while (steps != nullptr && step < steps->size()) {
      const TerminalStep& next = (*steps)[step];
      const size_t found = result.terminal.find(next.waitFor, seenUpTo);
      if (found == std::string::npos) break;
      if (next.waitEchoOff && terminal->EchoOn()) {
        lookAgainSoon = true;
        break;
      }
      seenUpTo = found + next.waitFor.size();
      terminal->Type(next.type);
      if (next.signal != 0) kill(pid, next.signal);
      ++step;
    }
    // The condition is checked about every 10 ms until it holds. The child then gets SIGKILL once,
    // and the condition is not checked again.
    if (killWhen != nullptr && pid != 0) {
      if ((*killWhen)()) {
        kill(pid, SIGKILL);
        killWhen = nullptr;
      } else {
        lookAgainSoon = true;
      }
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    // On timeout the child is killed and the loop ends. The waitpid below then reaps it.
    if (left.count() <= 0) {
      kill(pid, SIGKILL);
      result.timedOut = true;
      break;
    }
    // Echo going off, a file or a held reply make no event to wait for: look again shortly.
    const int wait = lookAgainSoon ? std::min<int>(10, static_cast<int>(left.count()))
                                   : static_cast<int>(left.count());
    pollfd fds[4] = {{out[0], POLLIN, 0},
                     {err[0], POLLIN, 0},
                     {in[1], POLLOUT, 0},
                     {terminal ? terminal->master : -1, POLLIN, 0}};
    // A failed poll, such as one interrupted by a signal, goes round the loop again, so the
    // deadline still applies.
    if (poll(fds, 4, wait) < 0) continue;
    char buffer[65536];
    for (int i = 0; i < 2; ++i) {
      int& fd = i == 0 ? out[0] : err[0];
      // A hang-up or error is also read, so the read of 0 or -1 that follows closes that pipe.
      if (fd < 0 || (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
      const ssize_t n = read(fd, buffer, sizeof buffer);
      if (n > 0) {
        (i == 0 ? result.out : result.err).append(buffer, static_cast<size_t>(n));
      } else {
        CloseFd(fd);
      }
    }
    if (in[1] >= 0 && (fds[2].revents & (POLLOUT | POLLERR | POLLHUP)) != 0) {
      // The write end is non-blocking, so each round writes what the pipe will take. It closes
      // after the last byte or on an error, giving the child end-of-file.
      const ssize_t n = write(in[1], stdinText.data() + written, stdinText.size() - written);
      if (n > 0) written += static_cast<size_t>(n);
      if (n < 0 || written == stdinText.size()) CloseFd(in[1]);
    }
    // The terminal is drained every round, so the child never blocks on a full terminal.
    if (terminal) terminal->TakeShown(result.terminal);
  }
  CloseFd(in[1]);
  CloseFd(out[0]);
  CloseFd(err[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (terminal) {
    // A final drain after the child has exited picks up its last output. EchoOn then reports the
    // echo setting the child left behind.
    terminal->TakeShown(result.terminal);
    result.echoOn = terminal->EchoOn();
  }
  // Only one of exitCode and signal is filled, depending on how the child ended.
  if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  if (sweep) {
    const FileSnapshot after = SnapshotFiles(sandbox.root, sandbox.secretsAllowedIn);
    // Each secret found in stdout, stderr or the files fails the test through ADD_FAILURE, and the
    // result is still returned.
    for (const std::string& place :
         FindSecrets(sandbox.secrets, result.out, result.err, before, after)) {
      ADD_FAILURE() << "secret revealed: " << place;
    }
  }
  return result;
}

}  // namespace

RunResult RunProgram(const Sandbox& sandbox, const std::string& program,
                     const std::vector<std::string>& args, const EnvList& extraEnv,
                     const std::string& stdinText, Input input) {
  return Run(sandbox, program, args, extraEnv, stdinText, input, nullptr);
}

RunResult RunProgramUnder(const Sandbox& sandbox, const std::vector<std::string>& tool,
                          const std::string& program, const std::vector<std::string>& args,
                          const EnvList& extraEnv, int limitSeconds) {
  // The tool's first word becomes the program. With tool {"t", "-q"}, program "p" and args {"a"},
  // the command run is t -q p a.
  std::vector<std::string> rest(tool.begin() + 1, tool.end());
  rest.push_back(program);
  rest.insert(rest.end(), args.begin(), args.end());
  return Run(sandbox, tool.front(), rest, extraEnv, "", Input::Pipe, nullptr, limitSeconds);
}

RunResult RunProgramUntil(const Sandbox& sandbox, const std::string& program,
                          const std::vector<std::string>& args, const std::function<bool()>& until,
                          const EnvList& extraEnv) {
  // The run uses no stdin and the default 30-second limit, and is killed once `until` returns
  // true.
  return Run(sandbox, program, args, extraEnv, "", Input::Pipe, nullptr, 30, &until);
}

RunResult RunProgramDialogue(const Sandbox& sandbox, const std::string& program,
                             const std::vector<std::string>& args,
                             const std::vector<TerminalStep>& steps, const EnvList& extraEnv) {
  return Run(sandbox, program, args, extraEnv, "", Input::Terminal, &steps);
}

RunResult RunLauncherDialogue(const Sandbox& sandbox, Edition edition,
                              const std::vector<std::string>& args,
                              const std::vector<TerminalStep>& steps, const EnvList& extraEnv) {
  return RunProgramDialogue(sandbox, LauncherPath(edition), args, steps, extraEnv);
}

RunResult RunLauncher(const Sandbox& sandbox, Edition edition, const std::vector<std::string>& args,
                      const EnvList& extraEnv, const std::string& stdinText, Input input) {
  return RunProgram(sandbox, LauncherPath(edition), args, extraEnv, stdinText, input);
}

std::string TerminalLines(const RunResult& result) {
  std::string lines = result.terminal;
  // Every carriage return is removed, so the text the terminal shows compares as plain "\n" lines.
  std::erase(lines, '\r');
  return lines;
}

std::string ReadFileBytes(const std::string& path) {
  // A missing or unreadable file yields "".
  std::ifstream file(path, std::ios::binary);
  std::ostringstream content;
  content << file.rdbuf();
  return content.str();
}

void WriteLauncherSettings(const Sandbox& sandbox, const std::string& values) {
  // The file is truncated and rewritten with the header and the launcher's key line. `values` is
  // appended verbatim, so the caller supplies whole lines in that file's format.
  std::ofstream(sandbox.registry + "/machine.reg", std::ios::binary | std::ios::trunc)
      << "Windows Registry Editor Version 5.00\n"
         "[HKEY_LOCAL_MACHINE\\Software\\Halcyra\\QOR\\QOR Launcher]\n"
      << values;
}

}  // namespace qortest
