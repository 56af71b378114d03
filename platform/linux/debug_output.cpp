// Debugger output has no Linux counterpart; test-hook builds keep it for tests to read.
#include "platform/debug_output.h"

#include <utility>

namespace platform {

#if defined(QOR_TEST_HOOKS)
namespace {
std::wstring& Captured() {
  static std::wstring captured;
  return captured;
}
}  // namespace

void DebugOutput(std::wstring_view text) { Captured().append(text); }

std::wstring TakeDebugOutput() { return std::exchange(Captured(), std::wstring()); }
#else
void DebugOutput(std::wstring_view) {}

std::wstring TakeDebugOutput() { return std::wstring(); }
#endif

}  // namespace platform
