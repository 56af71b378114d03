// The program's built-in string table and module handle.
#pragma once

#include <optional>
#include <string>

namespace platform {

// The string-table text of `id`, or nothing when the table has no such entry.
std::optional<std::wstring> FindResourceString(unsigned id);

// A stable, non-null handle naming the program's own module.
const void* ModuleHandle();

}  // namespace platform
