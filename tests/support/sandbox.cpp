// Sandbox folders and launcher runs for end-to-end tests.
#include "tests/support/sandbox.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace qortest {
namespace fs = std::filesystem;

Sandbox::Sandbox() {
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
  fs::remove_all(root, ignored);
}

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
  if (const char* value = std::getenv(name)) env.emplace_back(name, value);
}

// Closes a pipe end once; -1 marks it closed.
void CloseFd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

// Puts a pseudo-terminal's slave end in place of `slaveSlot` (closing what was there), with
// echo off and `text` already typed; returns the master end, to be closed once the child ends.
int OpenTerminalWithText(int& slaveSlot, const std::string& text) {
  const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
    throw std::runtime_error("no pseudo-terminal");
  }
  const int slave = open(ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (slave < 0) throw std::runtime_error("pseudo-terminal slave");
  termios settings = {};
  tcgetattr(slave, &settings);
  settings.c_lflag &= ~static_cast<tcflag_t>(ECHO);
  tcsetattr(slave, TCSANOW, &settings);
  if (!text.empty() &&
      write(master, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
    throw std::runtime_error("pseudo-terminal write");
  }
  CloseFd(slaveSlot);
  slaveSlot = slave;
  return master;
}

}  // namespace

RunResult RunProgram(const Sandbox& sandbox, const std::string& program,
                     const std::vector<std::string>& args, const EnvList& extraEnv,
                     const std::string& stdinText, Input input) {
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
    std::erase_if(env, [&](const auto& pair) { return pair.first == name; });
    env.emplace_back(name, value);
  }
  std::vector<std::string> envText;
  for (const auto& [name, value] : env) envText.push_back(name + "=" + value);

  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (std::string& entry : envText) envp.push_back(entry.data());
  envp.push_back(nullptr);

  int in[2], out[2], err[2];
  if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe failed");
  }
  int terminal = -1;
  if (input == Input::Terminal) {
    terminal = OpenTerminalWithText(in[0], stdinText);
    CloseFd(in[1]);
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  posix_spawn_file_actions_addchdir_np(&actions, sandbox.work.c_str());
  pid_t pid = 0;
  const int spawned =
      posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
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
  if (stdinText.empty() || input == Input::Terminal) CloseFd(in[1]);
  fcntl(in[1], F_SETFL, O_NONBLOCK);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (out[0] >= 0 || err[0] >= 0) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      kill(pid, SIGKILL);
      result.timedOut = true;
      break;
    }
    pollfd fds[3] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}, {in[1], POLLOUT, 0}};
    if (poll(fds, 3, static_cast<int>(left.count())) < 0) continue;
    char buffer[65536];
    for (int i = 0; i < 2; ++i) {
      int& fd = i == 0 ? out[0] : err[0];
      if (fd < 0 || (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
      const ssize_t n = read(fd, buffer, sizeof buffer);
      if (n > 0) {
        (i == 0 ? result.out : result.err).append(buffer, static_cast<size_t>(n));
      } else {
        CloseFd(fd);
      }
    }
    if (in[1] >= 0 && (fds[2].revents & (POLLOUT | POLLERR | POLLHUP)) != 0) {
      const ssize_t n = write(in[1], stdinText.data() + written, stdinText.size() - written);
      if (n > 0) written += static_cast<size_t>(n);
      if (n < 0 || written == stdinText.size()) CloseFd(in[1]);
    }
  }
  CloseFd(in[1]);
  CloseFd(out[0]);
  CloseFd(err[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  CloseFd(terminal);
  if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  return result;
}

RunResult RunLauncher(const Sandbox& sandbox, Edition edition, const std::vector<std::string>& args,
                      const EnvList& extraEnv, const std::string& stdinText, Input input) {
  return RunProgram(sandbox, LauncherPath(edition), args, extraEnv, stdinText, input);
}

std::string ReadFileBytes(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream content;
  content << file.rdbuf();
  return content.str();
}

}  // namespace qortest
