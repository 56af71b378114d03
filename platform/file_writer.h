// A file opened for writing, closed when the writer goes; or a private file that reaches its
// name only when complete, so a name never holds a half-written file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

class FolderTree;

class FileWriter {
 public:
  enum class Mode {
    Append,     // writes go to the end, whatever other processes appended meanwhile
    Truncate,   // the file is emptied on opening
    CreateNew,  // only a name nothing holds, not even a link, is created (80 when taken)
  };

  FileWriter() = default;
  ~FileWriter();
  FileWriter(FileWriter&& other) noexcept;
  FileWriter& operator=(FileWriter&& other) noexcept;
  FileWriter(const FileWriter&) = delete;
  FileWriter& operator=(const FileWriter&) = delete;

  // Opens the regular file `path`, never through a link standing at its name and never waiting
  // (a FIFO), creating a missing file with mode 0600; `error` is 0, or the error code (3 a
  // missing folder, 5 no access, 80 a link, folder, FIFO or device at the name ...) with a writer
  // that is not open.
  static FileWriter Open(std::wstring_view path, Mode mode, int& error);

  // A new private file (mode 0600, no name others can open) in the folder of `path`, which may
  // be reached through links; it takes `path`'s name only through Publish, and is gone with the
  // writer otherwise. `error` is 0, or the error code (80 a folder of that name, 3 a missing
  // folder, 5 no access ...) with a writer that is not open.
  static FileWriter CreatePrivate(std::wstring_view path, int& error);

  bool IsOpen() const { return fd_ >= 0; }

  // Writes every byte: their number, or -1 with LastError set (112 disk full).
  int Write(std::string_view bytes);

  // The size of the open file when it is a regular file, else -1.
  std::int64_t RegularSize() const;

  // Renames the file this writer opened as `path` to `to` while `path` still names this very
  // file, replacing what `to` names (a link there itself, never what it names); the writer keeps
  // writing to the renamed file. 0; 2 when `path` names another file by now; else the error code.
  int MoveAside(std::wstring_view path, std::wstring_view to) const;

  // Sets mode 0755 (`executable`) or 0644 and the modification time (seconds since 1970), then
  // publishes a private file (or closes any other); 0, or the code of the first step that failed.
  int Finish(bool executable, std::int64_t modified);

  // Gives the private file its name, replacing a file or link of that name (the link itself,
  // never what it names), and closes the writer; 0, or the error code (80 a folder of that
  // name, 6 not a private file ...), the file removed.
  int Publish();

  // Publish under `name` (a file name without folders) in the same folder instead.
  int PublishAs(std::wstring_view name);

  // Closes the writer; a private file not yet published is removed.
  void Discard();

 private:
  friend int CreateFileBelow(const FolderTree& tree, std::wstring_view relative,
                             FileWriter& writer);
  explicit FileWriter(int fd) : fd_(fd) {}
  // Takes `folderFd` (closed on failure) and makes a private file for `name` in it; 0 or the
  // error code.
  static int CreatePrivateIn(int folderFd, std::string name, FileWriter& writer);
  int PublishAt(const std::string& name);
  void Close();
  std::wstring FaultPath() const;

  int fd_ = -1;
  // A private file's folder and the name Publish gives it; -1 for a writer opened by path.
  int folderFd_ = -1;
  std::string name_;
  // The private file's own name where the file system has no unnamed files; else empty.
  std::string privateName_;
};

}  // namespace platform
