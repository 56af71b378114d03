// Process environment variables as wide text (UTF-8 at the operating system).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The value of exactly that variable (case-sensitive name, UTF-8 bytes as stored); nothing
// when it is unset or the name is empty or holds "=" or NUL.
std::optional<std::string> GetEnv(std::string_view name);

// Sets the variable, or removes it when `value` is empty (also when unset); 0, 8 when the
// environment cannot grow, 87 for an empty name or one holding "=" or NUL (nothing changed).
int SetEnv(std::string_view name, std::string_view value);

// `text` with each %NAME% whose variable has a non-empty value (exact name, else ignoring ASCII
// case) replaced by it; unset USERPROFILE, TEMP, TMP, APPDATA, LOCALAPPDATA and ProgramFiles
// come from KnownFolder. Other references stay; no length limit; the environment is unchanged.
std::wstring ExpandEnvironmentText(std::wstring_view text);

}  // namespace platform
