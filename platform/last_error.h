// The calling thread's last error code and the texts of the codes the platform layer emits.
#pragma once

#include <optional>
#include <string>

namespace platform {

// The calling thread's last error code (0 until something sets it).
int LastError();

// Sets the calling thread's last error code.
void SetLastError(int code);

// The text of a code that platform/ emits (2: "The system cannot find the file specified."),
// or nothing for any other code.
std::optional<std::wstring> ErrorMessage(int code);

}  // namespace platform
