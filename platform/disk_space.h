// Free space on the file system that holds a folder, asked before a package is unpacked.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

// The bytes an unprivileged user may still write on the file system of `path`, or of its
// nearest existing parent when it does not exist yet: 0, or the errno table's code.
// Test-hook builds: QOR_TEST_FREE_SPACE_MB=<n> reports n MiB for every path.
int FreeSpaceBytes(const std::wstring& path, std::uint64_t& bytes);

}  // namespace platform
