// The entries of one folder, by name, links not followed, each with its size, times and owner
// write, and the folder's own record.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/folder_tree.h"

namespace platform {

struct FolderEntry {
  std::wstring name;
  EntryKind kind = EntryKind::None;  // None when the entry went before it could be read
  std::uint64_t size = 0;            // bytes; a link's own
  // 100-ns ticks since 1601-01-01 UTC; creation is the birth time where the file system keeps
  // one, else the last status change.
  std::uint64_t creationTime = 0;
  std::uint64_t lastAccessTime = 0;
  std::uint64_t lastWriteTime = 0;
  bool ownerWrite = false;
  bool linkToFolder = false;  // a link whose target, followed, is a folder
};

struct FolderListing {
  FolderEntry self;  // the folder's own record, named "."
  std::vector<FolderEntry> entries;
  size_t leftOut = 0;  // entries left out for their names
};

// Every entry of `folder` but "." and ".." with its kind (a link is Link, never what it names),
// sorted by name; names holding "\" or not well-formed UTF-8 are left out and only counted.
// `noFollow` refuses a link at the folder's own name. 0, or 2 missing, 3 a missing folder on the
// way, 5 no access, 267 not a folder (or a link under `noFollow`).
int ListFolder(std::wstring_view folder, bool noFollow, FolderListing& listing);

}  // namespace platform
