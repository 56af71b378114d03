// Folder trees over directory descriptors: every component opened with O_NOFOLLOW, so nothing
// below the root is reached through a link.
#include "platform/folder_tree.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>
#include <vector>

#include "platform/last_error.h"
#include "platform/linux/errno_codes.h"
#include "platform/linux/unique_fd.h"
#include "platform/text.h"

namespace platform {

namespace {

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

std::vector<std::string> Components(std::string_view relative) {
  std::vector<std::string> parts;
  size_t begin = 0;
  while (begin <= relative.size()) {
    size_t end = relative.find('/', begin);
    if (end == std::string_view::npos) end = relative.size();
    if (end > begin) parts.emplace_back(relative.substr(begin, end - begin));
    begin = end + 1;
  }
  return parts;
}

// A component that is a link or not a folder is "already exists as something else".
int FolderError(int errnoValue) {
  return errnoValue == ELOOP || errnoValue == ENOTDIR ? 80 : ErrorFromErrno(errnoValue);
}

int Fail(int error) {
  SetLastError(error);
  return error;
}

}  // namespace

FolderTree::~FolderTree() {
  ForgetFolder();
  if (fd_ >= 0) close(fd_);
}

void FolderTree::ForgetFolder() const {
  if (lastFolderFd_ >= 0) close(lastFolderFd_);
  lastFolderFd_ = -1;
  lastFolder_.clear();
}

int OpenFolderTree(std::wstring_view folder, FolderTree& tree) {
  std::string path = EncodeUtf8(folder);
  // A trailing "/" would make open follow a link at the folder's own name.
  while (path.size() > 1 && path.ends_with('/')) path.pop_back();
  for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
    const std::string prefix = path.substr(0, slash);
    if (!prefix.empty() && mkdir(prefix.c_str(), 0755) != 0 && errno != EEXIST) {
      return Fail(errno == ENOENT ? 3 : ErrorFromErrno(errno));
    }
    if (slash == std::string::npos) break;
  }
  // The parents may be reached through links; the folder's own name never is.
  bool replacedLink = false;
  int fd = open(path.c_str(), kFolderFlags);
  struct stat info {};
  if (fd < 0 && (errno == ELOOP || errno == ENOTDIR) && lstat(path.c_str(), &info) == 0 &&
      S_ISLNK(info.st_mode)) {
    if (unlink(path.c_str()) != 0 || (mkdir(path.c_str(), 0755) != 0 && errno != EEXIST)) {
      return Fail(ErrorFromErrno(errno));
    }
    replacedLink = true;
    fd = open(path.c_str(), kFolderFlags);
  }
  if (fd < 0) return Fail(errno == ENOTDIR || errno == ELOOP ? 3 : ErrorFromErrno(errno));
  tree.ForgetFolder();
  if (tree.fd_ >= 0) close(tree.fd_);
  tree.fd_ = fd;
  tree.replacedLink_ = replacedLink;
  return 0;
}

namespace {

// Opens the folder reached through `parts` below `root`, one component at a time.
int OpenFolderBelow(int root, const std::vector<std::string>& parts, int& folder) {
  UniqueFd current(dup(root));
  if (current.Get() < 0) return Fail(ErrorFromErrno(errno));
  for (const std::string& part : parts) {
    const int next = openat(current.Get(), part.c_str(), kFolderFlags);
    if (next < 0) return Fail(errno == ENOENT ? 3 : FolderError(errno));
    current.Reset(next);
  }
  folder = current.Release();
  return 0;
}

// Opens the folder holding the last component of `relative`; that component goes to `name`.
int OpenParentBelow(int root, std::string_view relative, int& parent, std::string& name) {
  std::vector<std::string> parts = Components(relative);
  if (parts.empty()) return Fail(87);
  name = std::move(parts.back());
  parts.pop_back();
  return OpenFolderBelow(root, parts, parent);
}

}  // namespace

int MakeFoldersBelow(const FolderTree& tree, std::wstring_view relative) {
  UniqueFd current(dup(tree.fd_));
  if (current.Get() < 0) return Fail(ErrorFromErrno(errno));
  for (const std::string& part : Components(EncodeUtf8(relative))) {
    int next = openat(current.Get(), part.c_str(), kFolderFlags);
    if (next < 0 && errno == ENOENT) {
      if (mkdirat(current.Get(), part.c_str(), 0755) != 0 && errno != EEXIST) {
        return Fail(ErrorFromErrno(errno));
      }
      next = openat(current.Get(), part.c_str(), kFolderFlags);
    }
    if (next < 0) return Fail(FolderError(errno));
    current.Reset(next);
  }
  return 0;
}

EntryKind KindBelow(const FolderTree& tree, std::wstring_view relative) {
  std::vector<std::string> parts = Components(EncodeUtf8(relative));
  if (parts.empty()) return EntryKind::Folder;
  const std::string name = std::move(parts.back());
  parts.pop_back();
  std::string folder;
  for (const std::string& part : parts) folder.append(part).push_back('/');
  // The files of one folder are usually asked for together: its descriptor is kept.
  if (tree.lastFolderFd_ < 0 || folder != tree.lastFolder_) {
    tree.ForgetFolder();
    int opened = -1;
    if (OpenFolderBelow(tree.fd_, parts, opened) != 0) return EntryKind::None;
    tree.lastFolderFd_ = opened;
    tree.lastFolder_ = folder;
  }
  struct stat info {};
  if (fstatat(tree.lastFolderFd_, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
    return EntryKind::None;
  }
  if (S_ISREG(info.st_mode)) return EntryKind::File;
  if (S_ISDIR(info.st_mode)) return EntryKind::Folder;
  if (S_ISLNK(info.st_mode)) return EntryKind::Link;
  return EntryKind::Other;
}

int CreateFileBelow(const FolderTree& tree, std::wstring_view relative, FileWriter& writer) {
  int parentFd = -1;
  std::string name;
  if (const int error = OpenParentBelow(tree.fd_, EncodeUtf8(relative), parentFd, name))
    return error;
  // A new file that replaces the old one only when complete: a running program or a hard link
  // to something else keeps its content, and a kill leaves no half-written file at the name.
  return FileWriter::CreatePrivateIn(parentFd, std::move(name), writer);
}

int RemoveFileBelow(const FolderTree& tree, std::wstring_view relative) {
  tree.ForgetFolder();
  const std::vector<std::string> parts = Components(EncodeUtf8(relative));
  if (parts.empty()) return Fail(87);
  UniqueFd current(dup(tree.fd_));
  if (current.Get() < 0) return Fail(ErrorFromErrno(errno));
  for (size_t i = 0;; ++i) {
    const bool last = i + 1 == parts.size();
    const char* part = parts[i].c_str();
    struct stat info {};
    if (fstatat(current.Get(), part, &info, AT_SYMLINK_NOFOLLOW) != 0) {
      return Fail(errno == ENOENT && !last ? 3 : ErrorFromErrno(errno));
    }
    if (!S_ISDIR(info.st_mode)) {
      // The file itself, or whatever stands where one of its folders belongs: a link there
      // would keep the entry from ever being written below the root again.
      return unlinkat(current.Get(), part, 0) == 0 ? 0 : Fail(ErrorFromErrno(errno));
    }
    if (last) return Fail(80);
    const int next = openat(current.Get(), part, kFolderFlags);
    if (next < 0) return Fail(FolderError(errno));
    current.Reset(next);
  }
}

}  // namespace platform
