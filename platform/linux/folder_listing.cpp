// Folder listings over a directory descriptor, each entry's kind from lstat-like fstatat.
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
  void operator()(DIR* dir) const { closedir(dir); }
};

EntryKind KindOf(int folderFd, const char* name) {
  struct stat info;
  if (fstatat(folderFd, name, &info, AT_SYMLINK_NOFOLLOW) != 0) return EntryKind::None;
  if (S_ISLNK(info.st_mode)) return EntryKind::Link;
  if (S_ISDIR(info.st_mode)) return EntryKind::Folder;
  if (S_ISREG(info.st_mode)) return EntryKind::File;
  return EntryKind::Other;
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
    if (error == ENOTDIR || (noFollow && error == ELOOP)) return 267;
    return ErrorFromErrno(error);
  }
  std::unique_ptr<DIR, DirCloser> dir(fdopendir(fd));
  if (!dir) {
    const int error = errno;
    close(fd);
    return ErrorFromErrno(error);
  }
  listing.clear();
  while (const dirent* entry = readdir(dir.get())) {
    const std::string_view name = entry->d_name;
    if (name == "." || name == ".." || name.find('\\') != std::string_view::npos) continue;
    std::wstring decoded = DecodeUtf8(name);
    if (!WellFormed(name, decoded)) continue;
    listing.push_back({std::move(decoded), KindOf(dirfd(dir.get()), entry->d_name)});
  }
  std::sort(listing.begin(), listing.end(),
            [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
  return 0;
}

}  // namespace platform
