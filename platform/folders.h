// Folder creation.
#pragma once

#include <string_view>

namespace platform {

// Creates the one folder `path` (its parent must exist) with mode 0700 when `ownerOnly`, else
// 0777, less the umask: 0, 183 when it exists, 3 a missing or non-folder parent, 5 no
// permission or a read-only file system, else the errno table's code.
int CreateFolder(std::wstring_view path, bool ownerOnly);

}  // namespace platform
