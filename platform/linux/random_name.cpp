// Random names for private and replacing files.
#include "platform/linux/random_name.h"

#include <sys/random.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>

namespace platform {

std::string RandomFileName(const char* prefix) {
  static std::atomic<unsigned> counter = 0;
  unsigned long long bits = 0;
  if (getrandom(&bits, sizeof bits, GRND_NONBLOCK) != sizeof bits) {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    bits = (static_cast<unsigned long long>(now.tv_nsec) << 20) ^ (++counter) ^
           (static_cast<unsigned long long>(getpid()) << 40);
  }
  char digits[17];
  std::snprintf(digits, sizeof digits, "%016llx", bits);
  return std::string(prefix) + digits;
}

}  // namespace platform
