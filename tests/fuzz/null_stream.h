// Fuzz helper: one standard stream on /dev/null for a scope, so runs neither print nor wait
// for input.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

class NullStream {
 public:
  // `fd` is STDIN_FILENO or STDOUT_FILENO; its stdio stream is flushed or emptied around it.
  explicit NullStream(int fd) : fd_(fd), saved_(dup(fd)) {
    Settle();
    const int null = open("/dev/null", (fd == STDIN_FILENO ? O_RDONLY : O_WRONLY) | O_CLOEXEC);
    if (null >= 0) {
      dup2(null, fd);
      close(null);
    }
  }
  ~NullStream() {
    Settle();
    if (saved_ >= 0) {
      dup2(saved_, fd_);
      close(saved_);
    }
  }
  NullStream(const NullStream&) = delete;
  NullStream& operator=(const NullStream&) = delete;

 private:
  void Settle() {
    if (fd_ == STDIN_FILENO) {
      std::clearerr(stdin);
    } else {
      std::fflush(stdout);
    }
  }

  int fd_;
  int saved_;
};
