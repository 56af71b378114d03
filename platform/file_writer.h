// A file opened for writing, closed when the writer goes.
#pragma once

#include <string_view>

namespace platform {

class FileWriter {
 public:
  enum class Mode {
    Append,    // writes go to the end, whatever other processes appended meanwhile
    Truncate,  // the file is emptied on opening
  };

  FileWriter() = default;
  ~FileWriter();
  FileWriter(FileWriter&& other) noexcept;
  FileWriter& operator=(FileWriter&& other) noexcept;
  FileWriter(const FileWriter&) = delete;
  FileWriter& operator=(const FileWriter&) = delete;

  // Opens `path`, creating a missing file with mode 0600; `error` is 0, or the error code
  // (3 a missing folder, 5 no access ...) with a writer that is not open.
  static FileWriter Open(std::wstring_view path, Mode mode, int& error);

  bool IsOpen() const { return fd_ >= 0; }

  // One write call: the number of bytes written, or -1 with LastError set (112 disk full).
  int Write(std::string_view bytes);

 private:
  explicit FileWriter(int fd) : fd_(fd) {}
  int fd_ = -1;
};

}  // namespace platform
