// Console input and output: narrow UTF-8 through standard stdio only, and the echo of a
// terminal on standard input.
#pragma once

#include <optional>
#include <string>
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

// Whether standard input's terminal echoes what is typed; 0, or 6 with `on` false when standard
// input is not a terminal.
int StdinEcho(bool& on);

// Switches standard input's echo at once, keeping its other settings and typed-ahead input; 0,
// or 6 when not a terminal. While it holds off an echo that was on, SIGINT, SIGTERM, SIGHUP and
// SIGQUIT (unless ignored) turn echo back on and then end the process as the signal would.
int SetStdinEcho(bool on);

// One line of standard input up to a line feed or the end of input, neither kept, nor a CR just
// before the line feed; nothing only when memory runs out.
std::optional<std::string> ReadStdinLine();

}  // namespace platform
