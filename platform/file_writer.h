// A file opened for writing, closed when the writer goes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

class FolderTree;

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

  // Writes every byte: their number, or -1 with LastError set (112 disk full).
  int Write(std::string_view bytes);

  // Sets mode 0755 (`executable`) or 0644 and the modification time (seconds since 1970), then
  // closes; 0, or the error code of the first step that failed.
  int Finish(bool executable, std::int64_t modified);

  // Closes the writer and removes its file, when CreateFileBelow made it.
  void Discard();

 private:
  friend int CreateFileBelow(const FolderTree& tree, std::wstring_view relative,
                             FileWriter& writer);
  explicit FileWriter(int fd) : fd_(fd) {}
  void Close();

  int fd_ = -1;
  // The folder and name that Discard removes; -1 for a writer opened by path.
  int folderFd_ = -1;
  std::string name_;
};

}  // namespace platform
