// Path tests of the cache cleanup on whole "/"-separated components: whether a file lies in a
// folder, and whether an entry may be removed at all.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/wide_string.h"
#include "platform/folder_tree.h"

// The components of `path` split at "/", empty ones left out.
std::vector<std::wstring_view> PathComponents(std::wstring_view path);

// How PathWithin compares folder names.
enum class NameCase { Exact, Ignored };

// True when `path` is `folder` or lies below it: the folder's components begin the path's,
// compared as `nameCase` says; "/a/cache-x" is not inside "/a/cache". An empty or relative
// folder contains nothing.
bool PathWithin(std::wstring_view path, std::wstring_view folder, NameCase nameCase);

// What an entry of the delete list is, once checked.
enum class RemovalTarget {
  Refused,  // not strictly below a cache folder, or reached through a link below it
  Missing,  // nothing there
  Link,     // a link: only the link itself may go
  Entry,    // a file or folder to remove as usual
};

// Says what `kind` finds at a path without following a link at its end.
using EntryKindOf = std::function<platform::EntryKind(std::wstring_view path)>;

// Checks `entry` (a trailing "/" dropped) against `folders`: it must lie strictly below one of
// them (the folder's components matched exactly), the rest must be a contained relative path,
// and each component between the folder and the entry must be a real folder, not a link (the
// folders themselves may be links). Then the entry's own kind decides; a folder missing on the
// way makes the entry Missing.
RemovalTarget CheckRemovalTarget(std::wstring_view entry, std::span<const CWString> folders,
                                 const EntryKindOf& kindOf);
