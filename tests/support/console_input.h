// Test helpers for console input: standard input read from given bytes, or from a
// pseudo-terminal whose echo and echoed output a test can watch.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>

namespace qortest {

// Back to /dev/null, as the test main leaves it, with nothing left buffered.
inline void ResetStdin() {
  if (std::freopen("/dev/null", "r", stdin) == nullptr) std::abort();
}

// Standard input reads `bytes` and then ends, for one scope.
class StdinBytes {
 public:
  explicit StdinBytes(const std::string& bytes) {
    char name[] = "/tmp/qor-stdin-XXXXXX";
    const int fd = mkstemp(name);
    if (fd < 0) throw std::runtime_error("mkstemp failed");
    const bool written =
        write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    close(fd);
    if (!written || std::freopen(name, "r", stdin) == nullptr) std::abort();
    unlink(name);
  }
  ~StdinBytes() { ResetStdin(); }
  StdinBytes(const StdinBytes&) = delete;
  StdinBytes& operator=(const StdinBytes&) = delete;
};

// A pseudo-terminal, echo on, whose slave end is standard input for the object's lifetime.
class PseudoTerminal {
 public:
  PseudoTerminal() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) {
      throw std::runtime_error("no pseudo-terminal");
    }
    // Never the controlling terminal: closing it must not hang up the test.
    slave_ = open(ptsname(master_), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave_ < 0) throw std::runtime_error("pseudo-terminal slave");
    fcntl(master_, F_SETFL, O_NONBLOCK);
    ResetStdin();
    if (dup2(slave_, STDIN_FILENO) < 0) std::abort();
  }
  ~PseudoTerminal() {
    if (typist_.joinable()) typist_.join();
    ResetStdin();
    close(slave_);
    close(master_);
  }
  PseudoTerminal(const PseudoTerminal&) = delete;
  PseudoTerminal& operator=(const PseudoTerminal&) = delete;

  // Types the bytes at the keyboard.
  void Type(std::string_view bytes) const {
    if (write(master_, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
      ADD_FAILURE() << "typing failed";
    }
  }

  // Types the bytes from another thread once echo has gone off (a hidden read is waiting);
  // typed earlier they would be echoed. Gives up waiting after 20 s so a broken reader fails
  // the test instead of hanging it.
  void TypeOnceEchoOff(std::string bytes) {
    typist_ = std::thread([this, bytes = std::move(bytes)] {
      const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      while (EchoOn() && std::chrono::steady_clock::now() < giveUp) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      sawEchoOff_ = !EchoOn();
      Type(bytes);
    });
  }

  // Waits for the typing thread; whether it saw echo off before typing.
  bool TypistSawEchoOff() {
    if (typist_.joinable()) typist_.join();
    return sawEchoOff_;
  }

  bool EchoOn() const {
    termios settings = {};
    tcgetattr(slave_, &settings);
    return (settings.c_lflag & ECHO) != 0;
  }

  void SetEcho(bool on) const {
    termios settings = {};
    tcgetattr(slave_, &settings);
    if (on) {
      settings.c_lflag |= ECHO;
    } else {
      settings.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    }
    tcsetattr(slave_, TCSANOW, &settings);
  }

  // Reads the echo until it holds `text` (the terminal echoes typed bytes a moment after they
  // are typed) or 20 s have passed; everything read.
  std::string WaitForEcho(std::string_view text) const {
    std::string echoed;
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (echoed.find(text) == std::string::npos && std::chrono::steady_clock::now() < giveUp) {
      pollfd ready = {master_, POLLIN, 0};
      poll(&ready, 1, 100);
      echoed += TakeEchoed();
    }
    return echoed;
  }

  // What the terminal has echoed since the last call.
  std::string TakeEchoed() const {
    std::string echoed;
    char buffer[4096];
    ssize_t n = 0;
    while ((n = read(master_, buffer, sizeof buffer)) > 0) echoed.append(buffer, n);
    return echoed;
  }

 private:
  int master_ = -1;
  int slave_ = -1;
  std::thread typist_;
  bool sawEchoOff_ = false;
};

}  // namespace qortest
