// Facts about the running system: the kernel version, the machine type and the edition's
// 32-on-64 status.
#pragma once

#include <cstdint>
#include <string_view>

namespace platform {

// Machine types by their image-file numbers: x86-64 0x8664, ARM64 0xAA64, x86 0x014C, 0 other.
struct MachineInfo {
  bool known = false;                // false when the system could not be asked
  std::uint16_t processMachine = 0;  // 0: the process runs natively
  std::uint16_t nativeMachine = 0;
};

// The native machine from uname. Test-hook builds: QOR_TEST_MACHINE=x86_64|aarch64|none
// replaces uname ("none" acts as a failing uname).
MachineInfo QueryMachine();

// The machine number of a uname machine name (x86_64, aarch64, i386 to i686); 0 for others.
std::uint16_t MachineFromName(std::string_view name);

// The leading numbers of the running kernel's release ("6.1.0-18-amd64": 6 and 1); 0, or
// the error code with both numbers 0 when the release cannot be read.
int KernelVersion(int& major, int& minor);

// The leading numbers of a release text; a missing number is 0, a huge one is clamped.
void ParseKernelRelease(std::wstring_view release, int& major, int& minor);

// True in the 32-bit edition, which stands for a 32-bit program on a 64-bit system; false in
// the 64-bit edition. Test-hook builds: QOR_TEST_32ON64=0|1 overrides the 32-bit edition's answer.
bool Is32BitEditionOn64BitSystem();

}  // namespace platform
