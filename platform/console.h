// Console input and output: narrow UTF-8 through standard stdio only (prompts possibly to the
// controlling terminal), and the echo of a terminal on standard input.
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

// Writes a question for the user (a prompt, a form, an answer's line end) and flushes it. While
// standard output is a terminal it goes to `atTerminal` (standard output or standard error) as
// always; otherwise standard output belongs to whoever reads the run's results, so it goes to
// the controlling terminal, or to standard error when there is none.
void WritePrompt(std::string_view utf8, StandardStream atTerminal = StandardStream::Output);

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
