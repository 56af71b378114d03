// The entries of one folder, by name, links not followed.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/folder_tree.h"

namespace platform {

struct FolderEntry {
  std::wstring name;
  EntryKind kind = EntryKind::None;
};

using FolderListing = std::vector<FolderEntry>;

// Every entry of `folder` but "." and ".." with its kind (a link is Link, never what it names),
// sorted by name; names holding "\" or not well-formed UTF-8 are left out. 0, or 2 missing,
// 3 a missing folder on the way, 5 no access, 267 not a folder (or a link under `noFollow`).
int ListFolder(std::wstring_view folder, bool noFollow, FolderListing& listing);

}  // namespace platform
