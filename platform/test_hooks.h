// Switches that tests set through the environment; compiled in only with QOR_TEST_HOOKS.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// Names of the hooks in use.
inline constexpr std::wstring_view kHookRegistryDir = L"REGISTRY_DIR";
inline constexpr std::wstring_view kHook32On64 = L"32ON64";
inline constexpr std::wstring_view kHookMachine = L"MACHINE";
// Private files get a name of their own, as on file systems without unnamed files.
inline constexpr std::wstring_view kHookNamedPrivateFiles = L"NO_TMPFILE";
// Where extraction stops and waits to be killed (runtime/extract_pause.h).
inline constexpr std::wstring_view kHookPause = L"PAUSE";
// Injected failures of file operations (platform/file_faults.h).
inline constexpr std::wstring_view kHookFileFaults = L"FILE_FAULTS";
// The start-up restart hands over as usual but leaves the search variables as they were, so a
// restarted launcher still meets the untrusted entries (platform/self_restart.h).
inline constexpr std::wstring_view kHookRestartKeepsEntries = L"RESTART_KEEPS_ENTRIES";

// The value of the environment variable QOR_TEST_<name> in a test-hook build; always nothing
// in a build without test hooks.
std::optional<std::wstring> TestHook(std::wstring_view name);

// The hook's value as a whole decimal number (digits only, no sign or blank); nothing when it is
// unset or not such a number.
std::optional<std::uint64_t> TestHookNumber(std::wstring_view name);

}  // namespace platform
