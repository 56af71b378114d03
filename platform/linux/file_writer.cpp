// File writing through open(2) and write(2).
#include "platform/file_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/last_error.h"
#include "platform/linux/errno_codes.h"
#include "platform/text.h"

namespace platform {

FileWriter::~FileWriter() { Close(); }

FileWriter::FileWriter(FileWriter&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      folderFd_(std::exchange(other.folderFd_, -1)),
      name_(std::move(other.name_)) {}

FileWriter& FileWriter::operator=(FileWriter&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = std::exchange(other.fd_, -1);
    folderFd_ = std::exchange(other.folderFd_, -1);
    name_ = std::move(other.name_);
  }
  return *this;
}

void FileWriter::Close() {
  if (fd_ >= 0) close(fd_);
  if (folderFd_ >= 0) close(folderFd_);
  fd_ = -1;
  folderFd_ = -1;
}

FileWriter FileWriter::Open(std::wstring_view path, Mode mode, int& error) {
  // O_APPEND keeps each record whole when several runs append to one file at once.
  const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (mode == Mode::Append ? O_APPEND : O_TRUNC);
  const int fd = open(EncodeUtf8(path).c_str(), flags, 0600);
  if (fd < 0) {
    // With O_CREAT a missing name can only be a missing folder.
    error = errno == ENOENT ? 3 : ErrorFromErrno(errno);
    SetLastError(error);
    return FileWriter();
  }
  error = 0;
  return FileWriter(fd);
}

int FileWriter::Write(std::string_view bytes) {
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
  return static_cast<int>(done);
}

int FileWriter::Finish(bool executable, std::int64_t modified) {
  int error = 0;
  if (fchmod(fd_, executable ? 0755 : 0644) != 0) error = ErrorFromErrno(errno);
  const timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(modified), 0}};
  if (error == 0 && futimens(fd_, times) != 0) error = ErrorFromErrno(errno);
  // close reports late write failures of some file systems.
  if (close(std::exchange(fd_, -1)) != 0 && error == 0) error = ErrorFromErrno(errno);
  Close();
  if (error != 0) SetLastError(error);
  return error;
}

void FileWriter::Discard() {
  if (folderFd_ >= 0 && !name_.empty()) unlinkat(folderFd_, name_.c_str(), 0);
  Close();
}

}  // namespace platform
