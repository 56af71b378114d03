// Real proxy servers for the tests, started from generated configurations on free ports.
#include "tests/support/proxy_peers.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

#include "tests/support/fixture_server.h"
#include "tests/support/sandbox.h"

// The test process's own environment, which Start hands unchanged to every proxy it spawns.
extern char** environ;

namespace qortest {
namespace {

// A port the system gave to a socket bound to 127.0.0.1 and closed again.
int FreePort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof(address);
  int port = 0;
  // The zeroed port in `address` lets the kernel pick one when binding, and getsockname reads the
  // picked port back into the same struct; if either call fails the result stays 0.
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
    port = ntohs(address.sin_port);
  }
  // Closing the socket frees the port so the proxy can bind it. Nothing holds it in between, so
  // Start checks for a listener and tries a new port when the proxy exits first.
  close(fd);
  return port;
}

bool Accepts(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
  close(fd);
  return ok;
}

std::string MakeFolder() {
  std::string pattern = ::testing::TempDir() + "proxy-peer-XXXXXX";
  // mkdtemp replaces the six X's in place. On failure "" is returned, and the destructor then
  // removes nothing.
  if (mkdtemp(pattern.data()) == nullptr) return "";
  return pattern;
}

void WriteText(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

}  // namespace

std::string MakeRunPassword() {
  static const char kLetters[] = "abcdefghijkmnpqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";
  std::random_device device;
  std::string password = "Pw";
  // The set has 56 letters and `sizeof - 1` leaves out the terminating NUL. The result is "Pw"
  // plus 14 letters, 16 bytes in all, which is above Sandbox::Secret's 8-byte minimum.
  for (int i = 0; i < 14; ++i) password += kLetters[device() % (sizeof(kLetters) - 1)];
  return password;
}

std::unique_ptr<ProxyPeer> ProxyPeer::Tinyproxy(const std::string& password) {
  std::unique_ptr<ProxyPeer> peer(new ProxyPeer);
  peer->folder_ = MakeFolder();
  peer->logFile_ = peer->folder_ + "/tinyproxy.log";
  const std::string config = peer->folder_ + "/tinyproxy.conf";
  const std::string log = peer->logFile_;
  // The lambda captures `config`, `log` and `password` by reference. This works because Start
  // calls it synchronously, once per attempt, rewriting the configuration for each new port. "-d"
  // keeps tinyproxy in the foreground, so the spawned pid is the one Stop signals.
  peer->Start("/usr/bin/tinyproxy", "tinyproxy-bin", [&](int port) {
    WriteText(config, "Port " + std::to_string(port) +
                          "\nListen 127.0.0.1\nAllow 127.0.0.1\nBasicAuth alice " + password +
                          "\nLogFile \"" + log + "\"\nLogLevel Connect\nTimeout 30\n");
    return std::vector<std::string>{"-d", "-c", config};
  });
  return peer;
}

std::unique_ptr<ProxyPeer> ProxyPeer::Stunnel(const std::string& cert, int upstream) {
  std::unique_ptr<ProxyPeer> peer(new ProxyPeer);
  peer->folder_ = MakeFolder();
  const std::string config = peer->folder_ + "/stunnel.conf";
  const std::string certs = FixtureCertDir() + "/";
  // Certificate names map to files in the fixture folder: "good" gives good.pem and good-key.pem.
  // No log file is set, so Log() returns the captured output instead.
  peer->Start("/usr/bin/stunnel4", "stunnel4", [&](int port) {
    WriteText(config,
              "foreground = yes\npid =\n[proxy]\naccept = 127.0.0.1:" + std::to_string(port) +
                  "\nconnect = 127.0.0.1:" + std::to_string(upstream) + "\ncert = " + certs + cert +
                  ".pem\nkey = " + certs + cert + "-key.pem\n");
    return std::vector<std::string>{config};
  });
  return peer;
}

std::unique_ptr<ProxyPeer> ProxyPeer::Microsocks(const std::string& password) {
  std::unique_ptr<ProxyPeer> peer(new ProxyPeer);
  peer->folder_ = MakeFolder();
  // Microsocks takes everything on its command line and writes no log of its own, so Log() reads
  // its captured stdout and stderr.
  peer->Start("/usr/bin/microsocks", "microsocks", [&](int port) {
    return std::vector<std::string>{"-i", "127.0.0.1", "-p", std::to_string(port),
                                    "-u", "bob",       "-P", password};
  });
  return peer;
}

std::unique_ptr<ProxyPeer> ProxyPeer::TwistdSocks() {
  std::unique_ptr<ProxyPeer> peer(new ProxyPeer);
  peer->folder_ = MakeFolder();
  peer->logFile_ = peer->folder_ + "/twistd.log";
  const std::string log = peer->logFile_;
  // "-n" and an empty "--pidfile=" keep twistd in the foreground without a pid file.
  peer->Start("/usr/bin/twistd3", "python3-twisted", [&](int port) {
    return std::vector<std::string>{
        "-n", "--pidfile=", "-l", log, "socks", "-i", "127.0.0.1", "-p", std::to_string(port)};
  });
  return peer;
}

void ProxyPeer::Start(const std::string& program, const std::string& package,
                      const std::function<std::vector<std::string>(int port)>& makeArgs) {
  // A missing program is reported without any spawn. pid_ stays -1, so Ready() is false and
  // Error() names the package.
  if (access(program.c_str(), X_OK) != 0) {
    error_ =
        program + " is missing: install the Debian package " + package + " (scripts/setup-deps)";
    return;
  }
  const std::string output = folder_ + "/output";
  // Without a log file of the proxy's own, Log() reads the captured output.
  if (logFile_.empty()) logFile_ = output;
  // There are up to three attempts, each on a freshly chosen port. A spawn failure leaves the loop
  // at once with the error below.
  for (int attempt = 0; attempt < 3; ++attempt) {
    port_ = FreePort();
    std::vector<std::string> args = makeArgs(port_);
    args.insert(args.begin(), program);
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // stdin comes from /dev/null and stdout is appended to `output`. stderr is then duplicated
    // from fd 1, so this order matters. Appending keeps every attempt's messages for the error
    // text.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                     0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) break;
    // The proxy gets 15 seconds, checked every 50 ms, to either exit or accept a connection.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    bool exited = false;
    while (std::chrono::steady_clock::now() < deadline) {
      if (waitpid(pid, nullptr, WNOHANG) == pid) {
        exited = true;
        break;
      }
      // pid_ is set only here, so Ready() is true only for a proxy seen accepting.
      if (Accepts(port_)) {
        pid_ = pid;
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // A proxy still running after the deadline is killed and reaped before the next attempt.
    if (!exited) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  }
  error_ = program + " did not start:\n" + ReadFileBytes(output);
}

void ProxyPeer::Stop() {
  // Setting pid_ to -1 below makes repeat calls, including the destructor's, do nothing.
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  // After SIGTERM the process has 3 seconds, polled every 20 ms, before SIGKILL. The loop also
  // ends when waitpid returns the pid or -1.
  while (waitpid(pid_, nullptr, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  pid_ = -1;
}

ProxyPeer::~ProxyPeer() {
  Stop();
  std::error_code ignored;
  // The error_code overload keeps the destructor from throwing.
  if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
}

// Each call reads the whole file again, so it includes what was logged since the last call.
std::string ProxyPeer::Log() const { return ReadFileBytes(logFile_); }

}  // namespace qortest
