// The one table from errno values to the program's error codes, for the Linux back end.
#pragma once

namespace platform {

// The error code for an errno value: ENOENT 2, EACCES/EPERM/EROFS 5, EBADF/ENOTTY 6, EEXIST 80,
// ENOSPC 112, ENOEXEC 193 ...; 1627 for a value without its own code.
int ErrorFromErrno(int errnoValue);

}  // namespace platform
