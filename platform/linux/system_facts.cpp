// Kernel release through uname(2); the edition from the program's entry.
#include "platform/system_facts.h"

#include <sys/utsname.h>

#include <cerrno>
#include <climits>

#include "platform/edition.h"
#include "platform/linux/errno_codes.h"
#include "platform/test_hooks.h"
#include "platform/text.h"

namespace platform {
namespace {

int ReadNumber(std::wstring_view text, size_t& i) {
  long long value = 0;
  for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i) {
    if (value <= INT_MAX) value = value * 10 + (text[i] - L'0');
  }
  return value > INT_MAX ? INT_MAX : static_cast<int>(value);
}

}  // namespace

void ParseKernelRelease(std::wstring_view release, int& major, int& minor) {
  size_t i = 0;
  major = ReadNumber(release, i);
  minor = 0;
  if (i > 0 && i < release.size() && release[i] == L'.') {
    ++i;
    minor = ReadNumber(release, i);
  }
}

int KernelVersion(int& major, int& minor) {
  major = 0;
  minor = 0;
  struct utsname names;
  if (uname(&names) != 0) return ErrorFromErrno(errno);
  ParseKernelRelease(DecodeUtf8(names.release), major, minor);
  return 0;
}

bool Is32BitEditionOn64BitSystem() {
  if (GetEdition() != Edition::Compat32) return false;
  const auto hook = TestHook(kHook32On64);
  if (hook && (*hook == L"0" || *hook == L"1")) return *hook == L"1";
  return true;
}

}  // namespace platform
