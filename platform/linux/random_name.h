// Files made beside a target under names no other writer picks.
#pragma once

#include <string>

namespace platform {

// `prefix` and sixteen hex digits: random bytes, else the clock, the process and a counter.
std::string RandomFileName(const char* prefix);

// Creates a new file (mode 0600, exclusively, never through a link) in the folder `folderFd`
// named `prefix` and random digits, drawing another name while one is taken (100 tries); its
// descriptor with `name` set, or -1 with errno set.
int CreateRandomlyNamedFile(int folderFd, const char* prefix, std::string& name);

}  // namespace platform
