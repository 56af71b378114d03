// Facts about the running system: the kernel version and the edition's 32-on-64 status.
#pragma once

#include <string_view>

namespace platform {

// The leading numbers of the running kernel's release ("6.1.0-18-amd64": 6 and 1); 0, or
// the error code with both numbers 0 when the release cannot be read.
int KernelVersion(int& major, int& minor);

// The leading numbers of a release text; a missing number is 0, a huge one is clamped.
void ParseKernelRelease(std::wstring_view release, int& major, int& minor);

// True in the 32-bit edition, which stands for a 32-bit program on a 64-bit system; false in
// the 64-bit edition. Test-hook builds: QOR_TEST_32ON64=0|1 overrides the 32-bit edition's answer.
bool Is32BitEditionOn64BitSystem();

}  // namespace platform
