// How far a package download may go: a ceiling per kind and the free space it leaves.
#pragma once

#include <cstdint>

#include "server/file_download.h"

// A launcher package is the launcher and its few files; a runtime package is the whole client.
inline constexpr std::int64_t kLauncherPackageMaxBytes = 512ll * 1024 * 1024;
inline constexpr std::int64_t kRuntimePackageMaxBytes = 8ll * 1024 * 1024 * 1024;

// The bounds of a package download with the ceiling `maxBytes`, keeping the free space that
// extraction keeps too. Test-hook builds: QOR_TEST_PACKAGE_MAX_BYTES=<n> lowers every package
// ceiling to n bytes, so that tests need not send gigabytes.
DownloadBounds PackageDownloadBounds(std::int64_t maxBytes);
