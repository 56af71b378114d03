// File writing through open(2) and write(2); private files are O_TMPFILE files linked in when
// complete, or ".qorpart-<random>" files renamed into place where O_TMPFILE is missing.
#include "platform/file_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/file_faults.h"
#include "platform/last_error.h"
#include "platform/linux/errno_codes.h"
#include "platform/linux/random_name.h"
#include "platform/test_hooks.h"
#include "platform/text.h"

namespace platform {

namespace {

constexpr int kPrivateTries = 100;

int Fail(int error) {
  SetLastError(error);
  return error;
}

// A link at a name opened without following it, or a folder where a file belongs, is "already
// exists as something else".
int NameError(int errnoValue) {
  return errnoValue == ELOOP || errnoValue == EISDIR ? 80 : ErrorFromErrno(errnoValue);
}

// Unnamed files are linked in through /proc; without it they could never be named.
bool CanMakeUnnamed() {
  static const bool procFds = access("/proc/self/fd", X_OK) == 0;
  return procFds && !TestHook(kHookNamedPrivateFiles);
}

std::string ProcPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

}  // namespace

FileWriter::~FileWriter() { Discard(); }

FileWriter::FileWriter(FileWriter&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      folderFd_(std::exchange(other.folderFd_, -1)),
      name_(std::move(other.name_)),
      privateName_(std::move(other.privateName_)) {}

FileWriter& FileWriter::operator=(FileWriter&& other) noexcept {
  if (this != &other) {
    Discard();
    fd_ = std::exchange(other.fd_, -1);
    folderFd_ = std::exchange(other.folderFd_, -1);
    name_ = std::move(other.name_);
    privateName_ = std::move(other.privateName_);
  }
  return *this;
}

void FileWriter::Close() {
  if (fd_ >= 0) close(fd_);
  if (folderFd_ >= 0) close(folderFd_);
  fd_ = -1;
  folderFd_ = -1;
  name_.clear();
  privateName_.clear();
}

FileWriter FileWriter::Open(std::wstring_view path, Mode mode, int& error) {
  // O_APPEND keeps each record whole when several runs append to one file at once.
  const int modeFlag =
      mode == Mode::Append ? O_APPEND : (mode == Mode::Truncate ? O_TRUNC : O_EXCL);
  // O_NONBLOCK: a FIFO at the name must not wait for a reader; only a regular file is kept.
  const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | modeFlag;
  const int fd = open(EncodeUtf8(path).c_str(), flags, 0600);
  if (fd < 0) {
    // With O_CREAT a missing name can only be a missing folder; ENXIO is a FIFO without reader.
    error = Fail(errno == ENOENT ? 3 : (errno == ENXIO ? 80 : NameError(errno)));
    return FileWriter();
  }
  FileWriter writer(fd);
  struct stat info {};
  if (fstat(fd, &info) != 0) {
    error = Fail(ErrorFromErrno(errno));
    return FileWriter();
  }
  if (!S_ISREG(info.st_mode)) {
    error = Fail(80);
    return FileWriter();
  }
  if (fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
    error = Fail(ErrorFromErrno(errno));
    return FileWriter();
  }
  error = 0;
  return writer;
}

FileWriter FileWriter::CreatePrivate(std::wstring_view path, int& error) {
  const std::string bytes = EncodeUtf8(path);
  const size_t slash = bytes.rfind('/');
  const std::string folder =
      slash == std::string::npos ? "." : (slash == 0 ? "/" : bytes.substr(0, slash));
  const std::string name = slash == std::string::npos ? bytes : bytes.substr(slash + 1);
  FileWriter writer;
  if (name.empty()) {
    error = Fail(80);  // the path names a folder
    return writer;
  }
  if (const auto fault = FindFileFault(kFaultCreate, DecodeUtf8(bytes.substr(0, slash + 1)))) {
    error = Fail(fault->code);
    return writer;
  }
  // The folder may be reached through links (a relocated home); only its entries are guarded.
  const int folderFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folderFd < 0) {
    error = Fail(errno == ENOENT || errno == ENOTDIR ? 3 : ErrorFromErrno(errno));
    return writer;
  }
  error = CreatePrivateIn(folderFd, name, writer);
  return writer;
}

int FileWriter::CreatePrivateIn(int folderFd, std::string name, FileWriter& writer) {
  writer.Discard();
  struct stat info {};
  if (fstatat(folderFd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(info.st_mode)) {
    close(folderFd);
    return Fail(80);
  }
  std::string privateName;
  int fd = CanMakeUnnamed() ? openat(folderFd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600) : -1;
  // Without unnamed files (some file systems): a named one, made exclusively, links refused.
  if (fd < 0) fd = CreateRandomlyNamedFile(folderFd, ".qorpart-", privateName);
  if (fd < 0) {
    const int error = ErrorFromErrno(errno);
    close(folderFd);
    return Fail(error);
  }
  writer.fd_ = fd;
  writer.folderFd_ = folderFd;
  writer.name_ = std::move(name);
  writer.privateName_ = std::move(privateName);
  return 0;
}

// The file's path, for injected faults: a private file's folder and the name it will take.
std::wstring FileWriter::FaultPath() const {
  const auto target = [](int fd) {
    char buffer[4096];
    const ssize_t length = readlink(ProcPath(fd).c_str(), buffer, sizeof buffer);
    return length > 0 ? std::string(buffer, static_cast<size_t>(length)) : std::string();
  };
  return DecodeUtf8(folderFd_ >= 0 ? target(folderFd_) + "/" + name_ : target(fd_));
}

int FileWriter::Write(std::string_view bytes) {
  const auto fault = TakeWriteFault([this] { return FaultPath(); }, bytes.size());
  if (fault) bytes = bytes.substr(0, fault->allowed);
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t written = write(fd_, bytes.data() + done, bytes.size() - done);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      SetLastError(written < 0 ? ErrorFromErrno(errno) : 112);
      return -1;
    }
    done += static_cast<size_t>(written);
  }
  if (fault) {
    SetLastError(fault->code);
    return -1;
  }
  return static_cast<int>(done);
}

std::int64_t FileWriter::RegularSize() const {
  struct stat info {};
  if (fd_ < 0 || fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode)) return -1;
  return info.st_size;
}

int FileWriter::MoveAside(std::wstring_view path, std::wstring_view to) const {
  const std::string from = EncodeUtf8(path);
  struct stat opened {};
  struct stat named {};
  if (fd_ < 0 || fstat(fd_, &opened) != 0) return Fail(6);
  // Another run may have moved the file and begun a new one: that one stays where it is.
  if (lstat(from.c_str(), &named) != 0 || named.st_dev != opened.st_dev ||
      named.st_ino != opened.st_ino) {
    return Fail(2);
  }
  if (rename(from.c_str(), EncodeUtf8(to).c_str()) != 0) return Fail(ErrorFromErrno(errno));
  return 0;
}

int FileWriter::Finish(bool executable, std::int64_t modified) {
  int error = 0;
  if (fchmod(fd_, executable ? 0755 : 0644) != 0) error = ErrorFromErrno(errno);
  const timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(modified), 0}};
  if (error == 0 && futimens(fd_, times) != 0) error = ErrorFromErrno(errno);
  if (error != 0) {
    Discard();
    return Fail(error);
  }
  if (folderFd_ >= 0) return Publish();
  // close reports late write failures of some file systems.
  if (close(std::exchange(fd_, -1)) != 0) error = ErrorFromErrno(errno);
  Close();
  return error == 0 ? 0 : Fail(error);
}

int FileWriter::Publish() {
  const std::string name = name_;
  return PublishAt(name);
}

int FileWriter::PublishAs(std::wstring_view name) { return PublishAt(EncodeUtf8(name)); }

int FileWriter::PublishAt(const std::string& name) {
  if (fd_ < 0 || folderFd_ < 0 || name.empty() || name.find('/') != std::string::npos) {
    Discard();
    return Fail(6);
  }
  int error = 0;
  std::string linked = privateName_;
  if (linked.empty()) {
    // Straight to the name when it is free: a kill can then leave nothing behind.
    if (linkat(AT_FDCWD, ProcPath(fd_).c_str(), folderFd_, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
      Close();
      return 0;
    }
    // Taken: linked under a name of its own first, then renamed over the old file.
    for (int tries = 0; errno == EEXIST && tries < kPrivateTries; ++tries) {
      linked = RandomFileName(".qorpart-");
      if (linkat(AT_FDCWD, ProcPath(fd_).c_str(), folderFd_, linked.c_str(), AT_SYMLINK_FOLLOW) ==
          0) {
        break;
      }
      linked.clear();
    }
    if (linked.empty()) error = ErrorFromErrno(errno);
  } else if (close(std::exchange(fd_, -1)) != 0) {
    // close reports late write failures of some file systems.
    error = ErrorFromErrno(errno);
  }
  if (error == 0 && renameat(folderFd_, linked.c_str(), folderFd_, name.c_str()) != 0) {
    error = NameError(errno);
  }
  if (error != 0 && !linked.empty()) unlinkat(folderFd_, linked.c_str(), 0);
  privateName_.clear();
  Close();
  return error == 0 ? 0 : Fail(error);
}

void FileWriter::Discard() {
  if (folderFd_ >= 0 && !privateName_.empty()) unlinkat(folderFd_, privateName_.c_str(), 0);
  Close();
}

}  // namespace platform
