// Random names for private and replacing files.
#include "platform/linux/random_name.h"

#include <fcntl.h>
#include <sys/random.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>

namespace platform {

std::string RandomFileName(const char* prefix) {
  static std::atomic<unsigned> counter = 0;
  unsigned long long bits = 0;
  // The fallback runs when getrandom fails or would block. It mixes nanoseconds, a call counter
  // and the pid, so names still differ between calls and processes.
  if (getrandom(&bits, sizeof bits, GRND_NONBLOCK) != sizeof bits) {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    bits = (static_cast<unsigned long long>(now.tv_nsec) << 20) ^ (++counter) ^
           (static_cast<unsigned long long>(getpid()) << 40);
  }
  char digits[17];
  // 16 hex digits plus the NUL fill `digits` exactly.
  std::snprintf(digits, sizeof digits, "%016llx", bits);
  return std::string(prefix) + digits;
}

int CreateRandomlyNamedFile(int folderFd, const char* prefix, std::string& name) {
  int fd = -1;
  // Up to 100 names are tried, and only a name clash (EEXIST) retries. Any other error, or
  // exhausting the tries, returns -1 with errno set and `name` holding the last name tried. O_EXCL
  // with O_NOFOLLOW means only a newly created file is opened, never an existing file or link.
  for (int tries = 0; fd < 0 && tries < 100; ++tries) {
    name = RandomFileName(prefix);
    fd = openat(folderFd, name.c_str(),
                O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600);
    if (fd < 0 && errno != EEXIST) break;
  }
  return fd;
}

}  // namespace platform
