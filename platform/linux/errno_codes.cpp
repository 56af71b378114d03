// errno to error code mapping.
#include "platform/linux/errno_codes.h"

#include <cerrno>

namespace platform {

// errno 0 maps to 0, so a success passes straight through. Several errno values share one code:
// EACCES, EPERM and EROFS all give 5.
int ErrorFromErrno(int errnoValue) {
  switch (errnoValue) {
    case 0:
      return 0;
    case ENOENT:
      return 2;
    case ENOTDIR:
      return 3;
    case EMFILE:
    case ENFILE:
      return 4;
    case EACCES:
    case EPERM:
    case EROFS:
      return 5;
    case EBADF:
    case ENOTTY:
      return 6;
    case ENOMEM:
      return 8;
    case ENOEXEC:
      return 193;
    case EBUSY:
    case ETXTBSY:
      return 32;
    case EEXIST:
      return 80;
    case EINVAL:
      return 87;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return 112;
    case ENOTEMPTY:
      return 145;
    case E2BIG:
    case ENAMETOOLONG:
      return 206;
    // Every value not listed gives 1627, so after mapping such failures cannot be told apart.
    default:
      return 1627;
  }
}

}  // namespace platform
