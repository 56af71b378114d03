// Kernel release through uname(2); the edition from the program's entry.
#include "platform/system_facts.h"

#include <sys/utsname.h>

#include <cerrno>
#include <climits>
#include <string>

#include "platform/edition.h"
#include "platform/linux/errno_codes.h"
#include "platform/test_hooks.h"
#include "platform/text.h"

namespace platform {
namespace {

// Reads the run of decimal digits starting at `i` and leaves `i` just past it, even past digits
// that no longer count. Once the value exceeds INT_MAX it stops growing, so the long long cannot
// overflow, and the result is clamped: "99999999999" gives INT_MAX with `i` at 11. With no digit
// at `i` it returns 0 and `i` stays put.
int ReadNumber(std::wstring_view text, size_t& i) {
  long long value = 0;
  for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i) {
    if (value <= INT_MAX) value = value * 10 + (text[i] - L'0');
  }
  return value > INT_MAX ? INT_MAX : static_cast<int>(value);
}

}  // namespace

// "6.8.0-generic" gives 6 and 8, and "6" gives 6 and 0. The minor is read only after a major of at
// least one digit followed by '.', so "-rc1" gives 0 and 0.
void ParseKernelRelease(std::wstring_view release, int& major, int& minor) {
  size_t i = 0;
  major = ReadNumber(release, i);
  minor = 0;
  if (i > 0 && i < release.size() && release[i] == L'.') {
    ++i;
    minor = ReadNumber(release, i);
  }
}

// Both outputs are zeroed first, so a failing uname leaves 0.0 next to the mapped errno code.
int KernelVersion(int& major, int& minor) {
  major = 0;
  minor = 0;
  struct utsname names;
  if (uname(&names) != 0) return ErrorFromErrno(errno);
  ParseKernelRelease(DecodeUtf8(names.release), major, minor);
  return 0;
}

std::uint16_t MachineFromName(std::string_view name) {
  if (name == "x86_64") return 0x8664;
  if (name == "aarch64") return 0xAA64;
  // Matches "i386" through "i686". Every other name, "armv7l" among them, gives 0.
  if (name.size() == 4 && name[0] == 'i' && name[1] >= '3' && name[1] <= '6' &&
      name.substr(2) == "86") {
    return 0x014C;
  }
  return 0;
}

MachineInfo QueryMachine() {
  MachineInfo info;
  std::string machine;
  // A hook of "none" stands for a failing uname and leaves `known` false. Any other hook text is
  // taken as the machine name.
  if (const auto hook = TestHook(kHookMachine)) {
    if (*hook == L"none") return info;
    machine = EncodeUtf8(*hook);
  } else {
    struct utsname names;
    if (uname(&names) != 0) return info;
    machine = names.machine;
  }
  // A name MachineFromName does not know still counts as known, with nativeMachine 0.
  info.known = true;
  info.nativeMachine = MachineFromName(machine);
  return info;
}

bool Is32BitEditionOn64BitSystem() {
  // A hook of "0" or "1" decides for the Compat32 edition. Any other hook value is ignored, and
  // the answer stays true.
  if (GetEdition() != Edition::Compat32) return false;
  const auto hook = TestHook(kHook32On64);
  if (hook && (*hook == L"0" || *hook == L"1")) return *hook == L"1";
  return true;
}

}  // namespace platform
