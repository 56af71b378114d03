// Package download bounds, with the test builds' lowered ceiling.
#include "session/package_bounds.h"

#include <algorithm>
#include <optional>

#include "platform/test_hooks.h"
#include "runtime/package_space.h"

DownloadBounds PackageDownloadBounds(std::int64_t maxBytes) {
#if defined(QOR_TEST_HOOKS)
  // Compiled out of release builds, name and all.
  const std::optional<std::uint64_t> lowered = platform::TestHookNumber(L"PACKAGE_MAX_BYTES");
  if (lowered && *lowered > 0) {
    maxBytes = static_cast<std::int64_t>(std::min<std::uint64_t>(*lowered, maxBytes));
  }
#endif
  return {maxBytes, kPackageSpareBytes};
}
