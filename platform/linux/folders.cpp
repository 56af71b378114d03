// Folder creation through mkdir(2).
#include "platform/folders.h"

#include <sys/stat.h>

#include <cerrno>

#include "platform/linux/errno_codes.h"
#include "platform/text.h"

namespace platform {

// Gives 0 when the folder is made. Mode 0700 keeps the new folder to its owner, while 0777 is
// still narrowed by the umask. An existing name gives 183, and a missing or non-folder parent
// gives 3.
int CreateFolder(std::wstring_view path, bool ownerOnly) {
  if (mkdir(EncodeUtf8(path).c_str(), ownerOnly ? 0700 : 0777) == 0) return 0;
  switch (errno) {
    case EEXIST:
      return 183;
    case ENOENT:
    case ENOTDIR:
      return 3;
    default:
      return ErrorFromErrno(errno);
  }
}

}  // namespace platform
