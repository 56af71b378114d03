// Folder listings over a directory descriptor, each entry read by statx without following it.
#include "platform/folder_listing.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <string>

#include "platform/linux/errno_codes.h"
#include "platform/text.h"

namespace platform {

namespace {

// A directory stream closed when it goes.
struct DirCloser {
  // Used as the deleter for the DIR. closedir also closes the descriptor handed to fdopendir.
  void operator()(DIR* dir) const { closedir(dir); }
};

constexpr std::int64_t kSecondsFrom1601To1970 = 11644473600;

std::uint64_t Ticks(const struct statx_timestamp& time) {
  const std::int64_t seconds = time.tv_sec + kSecondsFrom1601To1970;
  // Times earlier than the offset would go negative and clamp to 0.
  if (seconds < 0) return 0;
  // Counts 100 ns units. For example, tv_sec 1 and tv_nsec 250 give (1 + offset) × 10,000,000 + 2.
  return static_cast<std::uint64_t>(seconds) * 10000000u + time.tv_nsec / 100u;
}

// Fills `entry` from `name` in `folderFd` ("" for the folder itself); kind None when it is gone.
void ReadEntry(int folderFd, const char* name, FolderEntry& entry) {
  struct statx info;
  // With an empty name, AT_EMPTY_PATH makes statx describe `folderFd` itself.
  const int flags = AT_SYMLINK_NOFOLLOW | (*name == '\0' ? AT_EMPTY_PATH : 0);
  // On failure `entry` is returned unchanged.
  if (statx(folderFd, name, flags, STATX_BASIC_STATS | STATX_BTIME, &info) != 0) return;
  const mode_t mode = info.stx_mode;
  if (S_ISLNK(mode)) {
    entry.kind = EntryKind::Link;
    struct stat target;
    // This second lookup follows the link. linkToFolder is true only when the target exists and is
    // a folder.
    entry.linkToFolder = fstatat(folderFd, name, &target, 0) == 0 && S_ISDIR(target.st_mode);
  } else if (S_ISDIR(mode)) {
    entry.kind = EntryKind::Folder;
  } else if (S_ISREG(mode)) {
    entry.kind = EntryKind::File;
  } else {
    entry.kind = EntryKind::Other;
  }
  entry.size = info.stx_size;
  // Birth time is used where the file system reports it, otherwise the change time.
  entry.creationTime = Ticks((info.stx_mask & STATX_BTIME) != 0 ? info.stx_btime : info.stx_ctime);
  entry.lastAccessTime = Ticks(info.stx_atime);
  entry.lastWriteTime = Ticks(info.stx_mtime);
  entry.ownerWrite = (mode & S_IWUSR) != 0;
}

// Ill-formed UTF-8 decodes to U+FFFD, which does not encode back to the same bytes.
bool WellFormed(std::string_view name, const std::wstring& decoded) {
  return EncodeUtf8(decoded) == name;
}

}  // namespace

int ListFolder(std::wstring_view folder, bool noFollow, FolderListing& listing) {
  const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (noFollow ? O_NOFOLLOW : 0);
  const int fd = open(EncodeUtf8(folder).c_str(), flags);
  if (fd < 0) {
    const int error = errno;
    // ENOTDIR, or ELOOP when O_NOFOLLOW meets a link at the name, gives 267.
    if (error == ENOTDIR || (noFollow && error == ELOOP)) return 267;
    return ErrorFromErrno(error);
  }
  std::unique_ptr<DIR, DirCloser> dir(fdopendir(fd));
  if (!dir) {
    const int error = errno;
    // When fdopendir fails the descriptor is not owned by a DIR, so it is closed here. On success
    // `dir` owns it.
    close(fd);
    return ErrorFromErrno(error);
  }
  // The listing is reset only after the folder opened, so a failure leaves the caller's listing
  // untouched.
  listing = FolderListing();
  listing.self.name = L".";
  ReadEntry(fd, "", listing.self);
  while (const dirent* entry = readdir(dir.get())) {
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    std::wstring decoded = DecodeUtf8(name);
    // Names holding a backslash or not round-tripping through UTF-8 are only counted in leftOut.
    if (name.find('\\') != std::string_view::npos || !WellFormed(name, decoded)) {
      ++listing.leftOut;
      continue;
    }
    FolderEntry& added = listing.entries.emplace_back();
    added.name = std::move(decoded);
    ReadEntry(fd, entry->d_name, added);
  }
  // Sorted by wide code unit order, which is case-sensitive.
  std::sort(listing.entries.begin(), listing.entries.end(),
            [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
  return 0;
}

}  // namespace platform
