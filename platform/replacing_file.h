// A file's new contents written beside it and swapped in whole at Commit, so that a failed or
// interrupted write leaves the old file as it was and nothing beside it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

class ReplacingFile {
 public:
  // For Open's `mode`: the target's permission bits when it is a regular file, else 0600.
  static constexpr int kKeepMode = -1;

  ReplacingFile() = default;
  ~ReplacingFile();
  ReplacingFile(ReplacingFile&& other) noexcept;
  ReplacingFile& operator=(ReplacingFile&& other) noexcept;
  ReplacingFile(const ReplacingFile&) = delete;
  ReplacingFile& operator=(const ReplacingFile&) = delete;

  // Creates a new, randomly named file (mode 0600, no link followed) in the folder of `path`,
  // which will take `path`'s place with `mode` (permission bits, or kKeepMode). 0, or the code: 3
  // a missing folder, 5 refused or a folder at `path`, else the errno table's; a file opened
  // before is dropped first.
  int Open(std::wstring_view path, int mode);
  // Open for a path given as the system's bytes.
  int OpenNative(std::string_view path, int mode);

  bool IsOpen() const { return fd_ >= 0; }

  // Appends every byte: 0, or the code (112 disk full, 6 not open). After a failure every later
  // Write and the Commit fail with the first code.
  int Write(std::string_view bytes);

  // Flushes the file to disk, sets its mode and renames it over the target (a link there is
  // replaced, never written through), then flushes the folder. 0, or the code of the first
  // failure, the new file removed and the target untouched. The file is closed either way.
  int Commit();

  // Removes the new file, leaving the target untouched.
  void Discard();

 private:
  int OpenAs(std::string_view path, std::wstring target, int mode);
  void Close();

  int fd_ = -1;
  int folderFd_ = -1;
  int mode_ = kKeepMode;
  int failure_ = 0;
  std::uint64_t written_ = 0;
  std::wstring target_;    // the path as given, for injected faults
  std::string name_;       // the target's name in the folder
  std::string temporary_;  // the new file's name in the folder
};

}  // namespace platform
