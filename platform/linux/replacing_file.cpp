// Replacing files: an exclusive ".qornew-<random>" file in the target's folder, fsync, rename
// over the target through the folder's descriptor, fsync of the folder; faults injected by target.
#include "platform/replacing_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "platform/file_faults.h"
#include "platform/linux/errno_codes.h"
#include "platform/linux/random_name.h"
#include "platform/text.h"

namespace platform {
namespace {
// Codes of this class: a missing folder is 3, a folder where the file belongs 5.
int CodeOf(int errnoValue) {
  // A missing part of the path, or a non-folder inside it, gives 3. A folder where the file should
  // be gives 5. Every other errno goes through ErrorFromErrno.
  switch (errnoValue) {
    case ENOENT:
    case ENOTDIR:
      return 3;
    case EISDIR:
      return 5;
    default:
      return ErrorFromErrno(errnoValue);
  }
}

}  // namespace

// An uncommitted temporary file is removed here, and the target stays as it was.
ReplacingFile::~ReplacingFile() { Discard(); }

// The source is left with -1 descriptors, so its own Discard unlinks nothing and closes nothing.
ReplacingFile::ReplacingFile(ReplacingFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      folderFd_(std::exchange(other.folderFd_, -1)),
      mode_(other.mode_),
      failure_(std::exchange(other.failure_, 0)),
      target_(std::move(other.target_)),
      name_(std::move(other.name_)),
      temporary_(std::move(other.temporary_)) {}

ReplacingFile& ReplacingFile::operator=(ReplacingFile&& other) noexcept {
  if (this != &other) {
    // The temporary this object held is removed before it takes over the other's.
    Discard();
    fd_ = std::exchange(other.fd_, -1);
    folderFd_ = std::exchange(other.folderFd_, -1);
    mode_ = other.mode_;
    failure_ = std::exchange(other.failure_, 0);
    target_ = std::move(other.target_);
    name_ = std::move(other.name_);
    temporary_ = std::move(other.temporary_);
  }
  return *this;
}

// The UTF-8 form goes to the system calls. The wide form is kept as the target that fault lookups
// in Write and Commit are keyed by.
int ReplacingFile::Open(std::wstring_view path, int mode) {
  return OpenAs(EncodeUtf8(path), std::wstring(path), mode);
}

int ReplacingFile::OpenNative(std::string_view path, int mode) {
  return OpenAs(path, DecodeUtf8(path), mode);
}

// Splits at the last "/": "a.txt" gives folder "." and name "a.txt", "/a" gives "/" and "a", and
// "d/e/f" gives "d/e" and "f". A path ending in "/" leaves an empty name and is refused with 5.
int ReplacingFile::OpenAs(std::string_view path, std::wstring target, int mode) {
  Discard();
  const size_t slash = path.rfind('/');
  const std::string folder(slash == std::string_view::npos ? "."
                           : slash == 0                    ? "/"
                                                           : path.substr(0, slash));
  const std::string name(slash == std::string_view::npos ? path : path.substr(slash + 1));
  if (name.empty() || name == "." || name == "..") return 5;
  // The folder may be reached through links (a relocated home); only its entries are guarded.
  const int folderFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folderFd < 0) return CodeOf(errno);
  struct stat info {};
  // The check does not follow a link, so a link to a folder passes, and the later rename replaces
  // the link itself.
  if (fstatat(folderFd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(info.st_mode)) {
    close(folderFd);
    return 5;
  }
  std::string temporary;
  // The temporary lives in the target's own folder, so renameat never crosses file systems.
  const int fd = CreateRandomlyNamedFile(folderFd, ".qornew-", temporary);
  if (fd < 0) {
    const int error = CodeOf(errno);
    close(folderFd);
    return error;
  }
  fd_ = fd;
  folderFd_ = folderFd;
  mode_ = mode;
  failure_ = 0;
  target_ = std::move(target);
  name_ = name;
  temporary_ = std::move(temporary);
  return 0;
}

// Returns 6 when not open. After a failure every later call returns it without writing. Partial
// writes continue, EINTR retries, and a write of zero bytes fails with 112. An injected fault
// writes only its allowed bytes, then records its code.
int ReplacingFile::Write(std::string_view bytes) {
  if (fd_ < 0) return 6;
  if (failure_ != 0) return failure_;
  const auto fault = TakeWriteFault([this] { return target_; }, bytes.size());
  if (fault) bytes = bytes.substr(0, fault->allowed);
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t written = write(fd_, bytes.data() + done, bytes.size() - done);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      failure_ = written < 0 ? ErrorFromErrno(errno) : 112;
      return failure_;
    }
    done += static_cast<size_t>(written);
  }
  if (fault) failure_ = fault->code;
  return failure_;
}

// Steps run in order and stop at the first error: an earlier failure, fsync, fchmod, close, an
// injected replace fault, then the rename. On any error the temporary is discarded and the target
// is untouched.
int ReplacingFile::Commit() {
  if (fd_ < 0) return 6;
  int error = failure_;
  if (error == 0 && fsync(fd_) != 0) error = ErrorFromErrno(errno);
  if (error == 0) {
    // 0600 is used when no mode is given and no regular file is at the name yet. A given mode such
    // as 0100644 is masked to 0644.
    mode_t bits = 0600;
    struct stat info {};
    if (mode_ != kKeepMode) {
      bits = static_cast<mode_t>(mode_) & 07777;
    } else if (fstatat(folderFd_, name_.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
               S_ISREG(info.st_mode)) {
      bits = info.st_mode & 0777;
    }
    if (fchmod(fd_, bits) != 0) error = ErrorFromErrno(errno);
  }
  // close reports late write failures of some file systems.
  if (close(std::exchange(fd_, -1)) != 0 && error == 0) error = ErrorFromErrno(errno);
  if (const auto fault = FindFileFault(kFaultReplace, target_); error == 0 && fault) {
    error = fault->code;
  }
  if (error == 0 && renameat(folderFd_, temporary_.c_str(), folderFd_, name_.c_str()) != 0) {
    error = CodeOf(errno);
  }
  if (error != 0) {
    Discard();
    return error;
  }
  temporary_.clear();
  // The rename is done; syncing the folder only makes it survive a crash.
  fsync(folderFd_);
  Close();
  return 0;
}

// Removing the temporary needs both the folder descriptor and the name. After Close both are gone,
// so a second call does nothing.
void ReplacingFile::Discard() {
  if (folderFd_ >= 0 && !temporary_.empty()) unlinkat(folderFd_, temporary_.c_str(), 0);
  Close();
}

// All state is reset, so the same object can be opened again.
void ReplacingFile::Close() {
  if (fd_ >= 0) close(fd_);
  if (folderFd_ >= 0) close(folderFd_);
  fd_ = -1;
  folderFd_ = -1;
  failure_ = 0;
  target_.clear();
  name_.clear();
  temporary_.clear();
}

}  // namespace platform
