// The debugger-output channel: diagnostics no user sees.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// Sends the text to the debugger output: discarded, or kept for TakeDebugOutput in a
// test-hook build.
void DebugOutput(std::wstring_view text);

// Test-hook builds: the text sent since the last call; otherwise always empty.
std::wstring TakeDebugOutput();

}  // namespace platform
