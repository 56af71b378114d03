// Starting this program again in its own place with some loader search entries left out, once
// per start, and the user's own values of those variables for the programs it starts.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/loaded_modules.h"

namespace platform {

// Replaces this process by the same program with the same arguments (as KeepArgumentBytes kept
// them), each changed variable set
// to what is left of it (or unset), its original value kept under "<name>_QORORIGINAL" and
// `note` under the restart marker QORLAUNCHER_LOADER_RESTART. Returns only when that fails: the
// error code (or 87 when this process was itself started so, or nothing is to change).
int RestartWithout(const std::vector<SearchVariableChange>& changes, std::wstring_view note);

// In a process RestartWithout started: its note, the marker taken out of the environment so
// that a program started later may restart once too; else nothing.
std::optional<std::wstring> TakeRestartNote();

// The environment for a program this one starts ("NAME=value" items): the caller's, with each
// variable a restart changed given back its original value.
std::vector<std::string> UserEnvironment();

}  // namespace platform
