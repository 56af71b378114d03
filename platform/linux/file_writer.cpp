// File writing through open(2) and write(2).
#include "platform/file_writer.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/last_error.h"
#include "platform/linux/errno_codes.h"
#include "platform/text.h"

namespace platform {

FileWriter::~FileWriter() {
  if (fd_ >= 0) close(fd_);
}

FileWriter::FileWriter(FileWriter&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

FileWriter& FileWriter::operator=(FileWriter&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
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
  const ssize_t written = write(fd_, bytes.data(), bytes.size());
  if (written < 0) {
    SetLastError(ErrorFromErrno(errno));
    return -1;
  }
  return static_cast<int>(written);
}

}  // namespace platform
