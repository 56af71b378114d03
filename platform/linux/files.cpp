// File tests by stat and open.
#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/text.h"

namespace platform {

PathType PathKind(std::wstring_view path) {
  struct stat info;
  if (stat(EncodeUtf8(path).c_str(), &info) != 0) return PathType::None;
  return S_ISDIR(info.st_mode) ? PathType::Directory : PathType::Other;
}

bool CanOpenForReading(std::wstring_view path) {
  const int fd = open(EncodeUtf8(path).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat info;
  const bool isFolder = fstat(fd, &info) == 0 && S_ISDIR(info.st_mode);
  close(fd);
  return !isFolder;
}

bool IsRegularFile(std::wstring_view path) {
  struct stat info;
  return lstat(EncodeUtf8(path).c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace platform
