// File tests that the start-up needs.
#pragma once

#include <string_view>

namespace platform {

// True when `path` names a file (not a folder) that can be opened for reading.
bool CanOpenForReading(std::wstring_view path);

// True when `path` names a regular file; a symbolic link or a folder does not count.
bool IsRegularFile(std::wstring_view path);

}  // namespace platform
