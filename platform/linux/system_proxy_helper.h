// The libproxy lookup in a child process: this program started again in its helper mode, so
// that a PAC script that loops, allocates without end or waits on the network costs the caller
// at most the lookup's deadline and memory bound, and nothing of it stays behind.
#pragma once

#include <string>

#include "platform/system_proxy.h"

namespace platform {

// libproxy's answer for `url` from a helper that sees the saved proxy variables under their
// own names and, of the rest, only the home and the desktop's settings: Found, NoProxy or
// Failed with `answer` as MapLibproxyAnswer gives it, or Abandoned with `answer` saying why (no
// answer by the deadline, memory above the bound, no helper, a foreign module in it).
ProxyLookup LookUpInHelper(const std::string& url, std::string& answer);

}  // namespace platform
