// Free space through statvfs, asked of the nearest folder that exists.
#include "platform/disk_space.h"

#include <sys/statvfs.h>

#include <cerrno>
#include <cstdint>
#include <optional>

#include "platform/linux/errno_codes.h"
#include "platform/test_hooks.h"
#include "platform/text.h"

namespace platform {

namespace {

constexpr std::uint64_t kMiB = 1024 * 1024;

// The hook's whole MiB as bytes; false when it is unset or not a plain decimal number.
bool HookedFreeSpace(std::uint64_t& bytes) {
  const std::optional<std::uint64_t> mib = TestHookNumber(L"FREE_SPACE_MB");
  if (!mib || *mib > UINT64_MAX / kMiB) return false;
  bytes = *mib * kMiB;
  return true;
}

// `path` without its last segment (trailing slashes ignored); "/" and "." end the walk.
std::string Parent(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

int FreeSpaceBytes(const std::wstring& path, std::uint64_t& bytes) {
  bytes = 0;
  if (HookedFreeSpace(bytes)) return 0;
  const std::string given = EncodeUtf8(path);
  std::string folder = given.empty() ? std::string(".") : given;
  for (;;) {
    struct statvfs info;
    if (statvfs(folder.c_str(), &info) == 0) {
      bytes = static_cast<std::uint64_t>(info.f_bavail) * info.f_frsize;
      return 0;
    }
    const int error = errno;
    const std::string parent = Parent(folder);
    // Only a part of the path that is not made yet is passed over.
    if ((error != ENOENT && error != ENOTDIR) || parent == folder) return ErrorFromErrno(error);
    folder = parent;
  }
}

}  // namespace platform
