// Reading regular files with open/read, refusing anything that could block or read as empty.
#include "platform/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <limits>
#include <utility>

#include "platform/linux/errno_codes.h"
#include "platform/text.h"

namespace platform {

InputFile::~InputFile() {
  if (fd_ >= 0) close(fd_);
}

// The moved-from object is left at -1, so exactly one object closes the descriptor.
InputFile::InputFile(InputFile&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

InputFile& InputFile::operator=(InputFile&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

// Any descriptor already held is closed first, so a failed Open leaves the object closed.
int InputFile::Open(const std::wstring& path) {
  if (fd_ >= 0) {
    close(fd_);
    fd_ = -1;
  }
  // O_NONBLOCK keeps a FIFO from waiting for a writer; it is refused below anyway.
  const int fd = open(EncodeUtf8(path).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return ErrorFromErrno(errno);
  struct stat info;
  if (fstat(fd, &info) != 0) {
    const int error = ErrorFromErrno(errno);
    close(fd);
    return error;
  }
  // Directories, FIFOs, devices and sockets give 5, and the descriptor is closed.
  if (!S_ISREG(info.st_mode)) {
    close(fd);
    return 5;
  }
  fd_ = fd;
  return 0;
}

// A single read, retried on EINTR. A result of 0 bytes with code 0 means end of file. Without an
// open file the code is 6.
int InputFile::Read(std::span<std::byte> into, std::size_t& got) {
  got = 0;
  if (fd_ < 0) return 6;
  ssize_t n;
  do {
    n = read(fd_, into.data(), into.size());
  } while (n < 0 && errno == EINTR);
  if (n < 0) return ErrorFromErrno(errno);
  got = static_cast<std::size_t>(n);
  return 0;
}

int InputFile::ReadAt(std::uint64_t offset, std::span<std::byte> into, std::size_t& got) {
  got = 0;
  if (fd_ < 0) return 6;
  // Nothing lies beyond what an offset can address.
  if (offset > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max()) - into.size())
    return 0;
  // Reads until the span is full or end of file. A short `got` with code 0 means the file ended.
  while (got < into.size()) {
    const ssize_t n =
        pread(fd_, into.data() + got, into.size() - got, static_cast<off_t>(offset + got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return ErrorFromErrno(errno);
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  return 0;
}

int InputFile::Size(std::uint64_t& bytes) {
  bytes = 0;
  if (fd_ < 0) return 6;
  struct stat info;
  if (fstat(fd_, &info) != 0) return ErrorFromErrno(errno);
  bytes = static_cast<std::uint64_t>(info.st_size);
  return 0;
}

// Appends to `bytes` without clearing it.
int InputFile::ReadToEnd(std::string& bytes) {
  std::byte block[16384];
  for (;;) {
    std::size_t got = 0;
    if (const int error = Read(block, got); error != 0) return error;
    if (got == 0) return 0;
    bytes.append(reinterpret_cast<const char*>(block), got);
  }
}

int ReadWholeFile(const std::wstring& path, std::string& bytes) {
  bytes.clear();
  InputFile file;
  if (const int error = file.Open(path); error != 0) return error;
  return file.ReadToEnd(bytes);
}

int ReadWholeFile(const std::wstring& path, std::string& bytes, std::size_t limit) {
  bytes.clear();
  InputFile file;
  if (const int error = file.Open(path); error != 0) return error;
  std::byte block[16384];
  for (;;) {
    std::size_t got = 0;
    if (const int error = file.Read(block, got); error != 0) return error;
    if (got == 0) return 0;
    // Written as a subtraction so the sum cannot overflow, since bytes.size() never exceeds limit.
    // With a limit of 65536, 60000 bytes held and 16384 read, 16384 > 5536 gives 8.
    if (got > limit - bytes.size()) {
      bytes.clear();
      return 8;  // not enough memory for it, as the caller sees it
    }
    bytes.append(reinterpret_cast<const char*>(block), got);
  }
}

}  // namespace platform
