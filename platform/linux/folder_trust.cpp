// Folder ownership and mode read through a descriptor of the folder, so the answer is about the
// folder that was opened, not about whatever the name points at a moment later.
#include "platform/folder_trust.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/linux/errno_codes.h"
#include "platform/text.h"

namespace platform {

int FolderTrustProblem(std::wstring_view path) {
  // O_PATH needs no read permission: a folder the user may only search is still judged.
  const int fd = open(EncodeUtf8(path).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno == ENOTDIR ? 3 : ErrorFromErrno(errno);
  struct stat status {};
  const int statError = fstat(fd, &status) == 0 ? 0 : errno;
  close(fd);
  if (statError != 0) return ErrorFromErrno(statError);
  const bool owned = status.st_uid == geteuid() || status.st_uid == 0;
  const bool othersWrite = (status.st_mode & (S_IWGRP | S_IWOTH)) != 0;
  return owned && !othersWrite ? 0 : kFolderNotTrusted;
}

}  // namespace platform
