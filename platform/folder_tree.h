// Writing below one root folder without ever following a link out of it: the extraction of
// packages goes through here.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/file_writer.h"

namespace platform {

enum class EntryKind { None, File, Folder, Link, Other };

// The longest path the system's calls take (PATH_MAX less its NUL) and the longest name of one
// of its components (NAME_MAX), in bytes: deeper or longer ones cannot be read back by path.
inline constexpr std::size_t kPathBytesMost = 4095;
inline constexpr std::size_t kNameBytesMost = 255;

// An open root folder; relative paths ("a/b/c", "/" separated, no "." or "..") are resolved
// below it one component at a time, links never followed.
class FolderTree {
 public:
  FolderTree() = default;
  ~FolderTree();
  FolderTree(const FolderTree&) = delete;
  FolderTree& operator=(const FolderTree&) = delete;

  // True when opening found a link at the folder's own name and put a new folder in its place.
  bool ReplacedLink() const { return replacedLink_; }

 private:
  friend int OpenFolderTree(std::wstring_view folder, FolderTree& tree);
  friend int MakeFoldersBelow(const FolderTree& tree, std::wstring_view relative);
  friend EntryKind KindBelow(const FolderTree& tree, std::wstring_view relative);
  friend int CreateFileBelow(const FolderTree& tree, std::wstring_view relative,
                             FileWriter& writer);
  friend int RemoveFileBelow(const FolderTree& tree, std::wstring_view relative);
  void ForgetFolder() const;
  int fd_ = -1;
  bool replacedLink_ = false;
  // The folder KindBelow looked into last ("a/b/", "" the root), kept open.
  mutable int lastFolderFd_ = -1;
  mutable std::string lastFolder_;
};

// Creates `folder` and its missing parents (0755) and opens it as the root of `tree`; its parents
// may be reached through links, its own name never: a link there is removed and a folder made
// in its place. 0, or the error code (3 a parent or the folder is not a folder, 5 no access ...).
int OpenFolderTree(std::wstring_view folder, FolderTree& tree);

// Creates the missing folders of `relative` (0755) below the root; 0, or the error code (80 when
// a component is a file, a link or anything but a folder).
int MakeFoldersBelow(const FolderTree& tree, std::wstring_view relative);

// What `relative` names below the root, links not followed; None when it or a folder on the
// way is missing.
EntryKind KindBelow(const FolderTree& tree, std::wstring_view relative);

// Makes a private file for `relative` (its folders must exist) into `writer`, which names it only
// when finished, replacing a file or link of that name; 0, or the error code (80 a folder of that
// name, 3 a missing or linked folder on the way ...).
int CreateFileBelow(const FolderTree& tree, std::wstring_view relative, FileWriter& writer);

// Removes the file or link named `relative`, or else the first link or file that stands on its way
// in place of a folder (a link itself, never what it names); 0, or the error code (2 nothing of
// that name, 80 a folder of that name, 3 a missing folder on the way ...).
int RemoveFileBelow(const FolderTree& tree, std::wstring_view relative);

}  // namespace platform
