// A regular file opened for reading, closed when the reader goes; and a whole-file read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace platform {

class InputFile {
 public:
  InputFile() = default;
  ~InputFile();
  InputFile(InputFile&& other) noexcept;
  InputFile& operator=(InputFile&& other) noexcept;
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  // Opens a regular file read-only without ever blocking: 0, 2 or 3 when missing, 5 when
  // denied or not a regular file (a folder, a FIFO, a device), else the errno table's code.
  int Open(const std::wstring& path);

  // Reads up to `into.size()` bytes: 0 with `got` bytes (0 at the end of the file), or an
  // error code (6 when not open).
  int Read(std::span<std::byte> into, std::size_t& got);

  // Reads up to `into.size()` bytes from `offset` without moving the read position: 0 with
  // `got` bytes (fewer only at the end of the file), or an error code (6 when not open).
  int ReadAt(std::uint64_t offset, std::span<std::byte> into, std::size_t& got);

  // The file's size in bytes: 0, or an error code (6 when not open).
  int Size(std::uint64_t& bytes);

  // Appends every byte up to the end of the file to `bytes`: 0, or Read's code.
  int ReadToEnd(std::string& bytes);

 private:
  int fd_ = -1;
};

// Every byte of the file at `path` into `bytes`: 0, or InputFile's code. For small files only.
int ReadWholeFile(const std::wstring& path, std::string& bytes);
// ReadWholeFile for a file of at most `limit` bytes: a longer one gives 8 with `bytes` empty.
int ReadWholeFile(const std::wstring& path, std::string& bytes, std::size_t limit);

}  // namespace platform
