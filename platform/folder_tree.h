// Writing below one root folder without ever following a link out of it: the extraction of
// packages goes through here.
#pragma once

#include <string>
#include <string_view>

#include "platform/file_writer.h"

namespace platform {

enum class EntryKind { None, File, Folder, Link, Other };

// An open root folder; relative paths ("a/b/c", "/" separated, no "." or "..") are resolved
// below it one component at a time, links never followed.
class FolderTree {
 public:
  FolderTree() = default;
  ~FolderTree();
  FolderTree(const FolderTree&) = delete;
  FolderTree& operator=(const FolderTree&) = delete;

 private:
  friend int OpenFolderTree(std::wstring_view folder, FolderTree& tree);
  friend int MakeFoldersBelow(const FolderTree& tree, std::wstring_view relative);
  friend EntryKind KindBelow(const FolderTree& tree, std::wstring_view relative);
  friend int CreateFileBelow(const FolderTree& tree, std::wstring_view relative,
                             FileWriter& writer);
  friend int RemoveFileBelow(const FolderTree& tree, std::wstring_view relative);
  int fd_ = -1;
};

// Creates `folder` and its missing parents (0755) and opens it as the root of `tree`; 0, or the
// error code (3 a parent is not a folder, 5 no access ...).
int OpenFolderTree(std::wstring_view folder, FolderTree& tree);

// Creates the missing folders of `relative` (0755) below the root; 0, or the error code (80 when
// a component is a file, a link or anything but a folder).
int MakeFoldersBelow(const FolderTree& tree, std::wstring_view relative);

// What `relative` names below the root, links not followed; None when it or a folder on the
// way is missing.
EntryKind KindBelow(const FolderTree& tree, std::wstring_view relative);

// Removes a file or link named `relative` (its folders must exist), then creates it exclusively
// with mode 0600 into `writer`, so nothing is written through a link or into a running
// program's file; 0, or the error code (80 a folder of that name, 3 a missing or linked folder
// on the way ...).
int CreateFileBelow(const FolderTree& tree, std::wstring_view relative, FileWriter& writer);

// Removes the file or link named `relative` (a link itself, never what it names); 0, or the error
// code (2 nothing of that name, 80 a folder of that name, 3 a missing or linked folder on the
// way ...).
int RemoveFileBelow(const FolderTree& tree, std::wstring_view relative);

}  // namespace platform
