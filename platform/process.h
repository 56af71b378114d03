// Facts about the running process and its end.
#pragma once

#include <string>
#include <vector>

namespace platform {

// Full path of the running executable (symbolic links resolved), "" on failure.
// Safe during static initialisation.
std::wstring ExecutablePath();

// The process id.
int ProcessId();

// The current folder (no trailing "/" except for the root), "" when it cannot be read.
std::wstring CurrentFolder();

// Keeps the program's arguments as it was given them, before any decoding: the wide arguments
// hold U+FFFD for bytes that are not UTF-8, and only these bytes tell such a byte from a U+FFFD
// given as such. The entry calls it once, first.
void KeepArgumentBytes(int argc, const char* const* argv);

// The arguments kept by KeepArgumentBytes, the program's name first; empty before.
const std::vector<std::string>& ArgumentBytes();

// Sets LC_CTYPE to C.UTF-8 so that narrow UTF-8 text formats correctly into wide text.
void InitProcessLocale();

// Flushes standard output and standard error, then ends the process at once with `code`
// (no exit handlers, no static destructors).
[[noreturn]] void ExitNow(int code);

}  // namespace platform
