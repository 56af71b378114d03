// Starting this program again in its own place with some loader search entries left out, once
// per start, and the user's own values of those variables for the programs it starts.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/loaded_modules.h"

namespace platform {

// Why RestartWithout returned: one code per cause.
inline constexpr int kRestartNothingToChange = 87;     // `changes` is empty
inline constexpr int kRestartAlreadyRestarted = 1;     // this process is itself a restart
inline constexpr int kRestartNoArguments = 160;        // KeepArgumentBytes kept nothing
inline constexpr int kRestartNoProgramPath = 2;        // the running program's file not found
inline constexpr int kRestartNoHandOver = 8;           // the hand-over could not be made
inline constexpr int kRestartEnvironmentRefused = 10;  // the system refused the environment
inline constexpr int kRestartExecFailed = 1627;        // the program could not be started

// Replaces this process by the same program with the same arguments (as KeepArgumentBytes kept
// them), each changed variable set to what is left of it (or unset). The original values and
// `note` go to the new process through a sealed in-memory file it inherits, named with a
// one-time token in the restart marker QORLAUNCHER_LOADER_RESTART: a marker or saved values
// taken from the environment alone count for nothing. Returns only when that fails, with the
// cause's code above.
int RestartWithout(const std::vector<SearchVariableChange>& changes, std::wstring_view note);

// In a process RestartWithout started: its note; else nothing. The marker never stays in the
// environment, so that a program started later may restart once too.
std::optional<std::wstring> TakeRestartNote();

// The environment for a program this one starts ("NAME=value" items): the caller's, with each
// variable this launcher's own restart changed given back its original value, and without the
// names older launcher versions kept saved values under ("<name>_QORORIGINAL"), so that no
// value set from outside is given back as one.
std::vector<std::string> UserEnvironment();

}  // namespace platform
