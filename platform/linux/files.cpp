// File tests by stat and open.
#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/linux/errno_codes.h"
#include "platform/linux/unique_fd.h"
#include "platform/text.h"

namespace platform {

PathType PathKind(std::wstring_view path) {
  struct stat info;
  // stat follows links, so a dangling link gives None. Files, FIFOs and the like all give Other.
  if (stat(EncodeUtf8(path).c_str(), &info) != 0) return PathType::None;
  return S_ISDIR(info.st_mode) ? PathType::Directory : PathType::Other;
}

EntryKind KindOf(std::wstring_view path) {
  struct stat info;
  // lstat reports a link itself, never its target.
  if (lstat(EncodeUtf8(path).c_str(), &info) != 0) return EntryKind::None;
  if (S_ISLNK(info.st_mode)) return EntryKind::Link;
  if (S_ISDIR(info.st_mode)) return EntryKind::Folder;
  if (S_ISREG(info.st_mode)) return EntryKind::File;
  return EntryKind::Other;
}

bool CanOpenForReading(std::wstring_view path) {
  // A FIFO would wait for a writer without O_NONBLOCK; a link at the name is not the file.
  const UniqueFd fd(
      open(EncodeUtf8(path).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY));
  struct stat info;
  // False for links, folders, FIFOs or anything that cannot be opened. UniqueFd closes the
  // descriptor on every path.
  return fd.Get() >= 0 && fstat(fd.Get(), &info) == 0 && S_ISREG(info.st_mode);
}

bool IsRegularFile(std::wstring_view path) {
  struct stat info;
  // lstat means a link to a regular file gives false, unlike IsProgramFile, which follows links.
  return lstat(EncodeUtf8(path).c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool IsProgramFile(std::wstring_view path) {
  struct stat info;
  return stat(EncodeUtf8(path).c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
         (info.st_mode & 0111) != 0;
}

int MakeExecutable(std::wstring_view path) {
  const UniqueFd fd(
      open(EncodeUtf8(path).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY));
  if (fd.Get() < 0) return ErrorFromErrno(errno);
  struct stat info;
  if (fstat(fd.Get(), &info) != 0) return ErrorFromErrno(errno);
  // A folder or FIFO at the name is refused as EACCES.
  if (!S_ISREG(info.st_mode)) return ErrorFromErrno(EACCES);
  const mode_t mode = info.st_mode & 0777;
  // Each read bit is shifted onto its execute bit, so only those who may read gain execute. For
  // example, 0644 becomes 0755 and 0600 becomes 0700.
  const mode_t runnable = mode | ((mode & 0444) >> 2);
  // fchmod is skipped when every reader already has execute.
  if (runnable != mode && fchmod(fd.Get(), runnable) != 0) return ErrorFromErrno(errno);
  return 0;
}

}  // namespace platform
