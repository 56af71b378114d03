// File tests by name: what a path names, readability, regular files.
#pragma once

#include <string_view>

namespace platform {

enum class PathType { None, Directory, Other };

// What the literal `path` names, following symbolic links: Directory, Other (any other
// entry), or None when nothing can be found there (missing, or no access on the way).
PathType PathKind(std::wstring_view path);

// True when `path` names a file (not a folder) that can be opened for reading.
bool CanOpenForReading(std::wstring_view path);

// True when `path` names a regular file; a symbolic link or a folder does not count.
bool IsRegularFile(std::wstring_view path);

}  // namespace platform
