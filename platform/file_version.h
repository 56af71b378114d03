// The version marker a program file carries ("QOR_VERSION_IDENT=" and four numbers).
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace platform {

using FileVersion = std::array<std::uint16_t, 4>;

// Reads the first "QOR_VERSION_IDENT=" followed by a digit in the file at `path`: 0 with the
// parts when four decimal parts of 0-65535 joined by "." end at a byte other than a digit or "."
// (or at the end of the file); 1813 for any other form or no marker; InputFile's codes when the
// file cannot be opened or read. Streams the file; never holds it whole.
int ReadFileVersion(const std::wstring& path, FileVersion& version);

}  // namespace platform
