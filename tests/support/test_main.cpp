// Shared test main: the same text locale as the launcher, standard input on /dev/null so no
// test waits on whatever started it (prompt tests put a file or a pseudo-terminal there), and no
// controlling terminal, so no prompt reaches the terminal the tests were started from.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/system_proxy.h"
#include "platform/text.h"

namespace {

// Stands in for the launcher's module check in the lookup's helper: the module a test names.
std::wstring ForeignModuleNamedByTest() {
  const char* module = std::getenv("QOR_TEST_HELPER_FOREIGN_MODULE");
  return module == nullptr ? std::wstring() : platform::DecodeUtf8(module);
}

// Stands in for the launcher's judge of each later load in the helper: refuses the paths that
// hold the text a test names.
bool LoadNotNamedByTest(const std::wstring& path) {
  const char* refused = std::getenv("QOR_TEST_HELPER_REFUSED_LOAD");
  return refused == nullptr || platform::EncodeUtf8(path).find(refused) == std::string::npos;
}

}  // namespace

int main(int argc, char** argv) {
  // Tests of the system proxy start this program as the lookup's helper.
  platform::RunSystemProxyHelperIfAsked(argc, argv, ForeignModuleNamedByTest, LoadNotNamedByTest);
  std::setlocale(LC_CTYPE, "C.UTF-8");
  if (std::freopen("/dev/null", "r", stdin) == nullptr) return 1;
  // A session leader giving up its terminal would hang up its whole session; it never is one
  // when started from a shell or by ctest.
  if (const int terminal = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC); terminal >= 0) {
    if (getsid(0) != getpid()) ioctl(terminal, TIOCNOTTY);
    close(terminal);
  }
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
