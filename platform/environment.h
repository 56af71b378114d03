// Process environment variables as wide text (UTF-8 at the operating system).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The variable's value, or nothing when it is unset.
std::optional<std::wstring> GetEnv(std::wstring_view name);

// Sets the variable; 0, or 87 for an empty name or one holding "=".
int SetEnv(std::wstring_view name, std::wstring_view value);

// Removes the variable; 0 (also when unset), or 87 for an empty name or one holding "=".
int UnsetEnv(std::wstring_view name);

// `text` with each %NAME% whose variable has a non-empty value (exact name, else ignoring ASCII
// case) replaced by it; unset USERPROFILE, TEMP, TMP, APPDATA, LOCALAPPDATA and ProgramFiles
// come from KnownFolder. Other references stay; no length limit; the environment is unchanged.
std::wstring ExpandEnvironmentText(std::wstring_view text);

}  // namespace platform
