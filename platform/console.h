// Console output: narrow UTF-8 through standard stdio only.
#pragma once

#include <string_view>

namespace platform {

// Writes the bytes to standard output unchanged.
void WriteStdout(std::string_view utf8);

// Writes the bytes to standard error unchanged.
void WriteStderr(std::string_view utf8);

// Flushes standard output and standard error.
void FlushConsole();

enum class StandardStream { Input, Output, Error };

// True when the stream is open on a terminal.
bool IsTerminal(StandardStream stream);

}  // namespace platform
