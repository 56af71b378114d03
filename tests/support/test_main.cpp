// Shared test main: the same text locale as the launcher, and standard input on /dev/null so no
// test waits on whatever started it (prompt tests put a file or a pseudo-terminal there).
#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>

#include "platform/system_proxy.h"

int main(int argc, char** argv) {
  // Tests of the system proxy start this program as the lookup's helper.
  platform::RunSystemProxyHelperIfAsked(argc, argv);
  std::setlocale(LC_CTYPE, "C.UTF-8");
  if (std::freopen("/dev/null", "r", stdin) == nullptr) return 1;
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
