// Lock files through flock(2): the lock belongs to the open file, so it also orders two opens
// within one process, and the kernel drops it when the process ends however it ends.
#include "platform/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/linux/errno_codes.h"
#include "platform/text.h"

namespace platform {

FileLock::~FileLock() { Close(); }

FileLock::FileLock(FileLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

FileLock& FileLock::operator=(FileLock&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

void FileLock::Close() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

int FileLock::Lock(bool wait) {
  if (fd_ < 0) return 6;
  const int operation = wait ? LOCK_EX : LOCK_EX | LOCK_NB;
  while (flock(fd_, operation) != 0) {
    if (errno == EWOULDBLOCK) return 33;
    if (errno != EINTR) return ErrorFromErrno(errno);
  }
  return 0;
}

bool FileLock::Names(std::wstring_view path) const {
  struct stat held {};
  struct stat named {};
  return fd_ >= 0 && fstat(fd_, &held) == 0 && lstat(EncodeUtf8(path).c_str(), &named) == 0 &&
         held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

int OpenLockFile(std::wstring_view path, FileLock& lock, bool create) {
  lock.Close();
  // Non-blocking open: a FIFO put in the lock file's place must not hold the run up.
  const int flags = O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | (create ? O_CREAT : 0);
  const int fd = open(EncodeUtf8(path).c_str(), flags, 0600);
  if (fd < 0) return errno == ELOOP ? 80 : ErrorFromErrno(errno);
  struct stat status {};
  if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    close(fd);
    return 80;
  }
  lock.fd_ = fd;
  return 0;
}

}  // namespace platform
