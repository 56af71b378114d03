// File tests by name: what a path names, readability, regular files.
#pragma once

#include <string_view>

#include "platform/folder_tree.h"

namespace platform {

enum class PathType { None, Directory, Other };

// What the literal `path` names, following symbolic links: Directory, Other (any other
// entry), or None when nothing can be found there (missing, or no access on the way).
PathType PathKind(std::wstring_view path);

// What the literal `path` names, links not followed (a link is Link, dangling or not); None
// when nothing can be found there (missing, or no access on the way).
EntryKind KindOf(std::wstring_view path);

// True when `path` names a regular file that can be opened for reading; a link at the name, a
// folder, a FIFO or a device does not count, and the test never blocks.
bool CanOpenForReading(std::wstring_view path);

// True when `path` names a regular file; a symbolic link or a folder does not count.
bool IsRegularFile(std::wstring_view path);

// True when `path` names, through links, a regular file with execute permission for someone.
bool IsProgramFile(std::wstring_view path);

// Lets the regular file at `path` be run: execute permission is added wherever read permission
// is set (a link at the name is not followed). 0 also when it already could be; else the error
// code, 5 for anything but a regular file.
int MakeExecutable(std::wstring_view path);

}  // namespace platform
