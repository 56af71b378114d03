// Exclusive locks on lock files, so that launches of one user take turns over shared files.
#pragma once

#include <string_view>

namespace platform {

// An open lock file; the lock taken on it is released when the object goes (or the process
// ends).
class FileLock {
 public:
  FileLock() = default;
  ~FileLock();
  FileLock(FileLock&& other) noexcept;
  FileLock& operator=(FileLock&& other) noexcept;
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  bool IsOpen() const { return fd_ >= 0; }

  // True when `path` (a link at it not followed) names the very file this lock is open on. A
  // lock on a file removed or replaced since it was opened orders nothing: others lock the file
  // that bears the name.
  bool Names(std::wstring_view path) const;

  // Takes the exclusive lock, waiting for another holder when `wait`: 0, 33 when another holds
  // it and `wait` is false, else the error code.
  int Lock(bool wait);

 private:
  friend int OpenLockFile(std::wstring_view path, FileLock& lock, bool create);
  void Close();

  int fd_ = -1;
};

// Opens `path` into `lock`, never through a link, creating a missing file with mode 0600 when
// `create` (else 2 for it): 0, or the error code (5 no access, 80 a link or anything but a
// regular file ...).
int OpenLockFile(std::wstring_view path, FileLock& lock, bool create = true);

}  // namespace platform
