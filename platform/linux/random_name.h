// Names for files made beside a target, which no other writer picks.
#pragma once

#include <string>

namespace platform {

// `prefix` and sixteen hex digits: random bytes, else the clock, the process and a counter.
std::string RandomFileName(const char* prefix);

}  // namespace platform
