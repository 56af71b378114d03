// The refusal of a folder that another user could change: what the launcher starts or reads
// settings from must be the running user's alone.
#pragma once

#include "foundation/wide_string.h"

// Ends the run with 2 after "Refusing to use <folder>: <why>.\n" on standard error, and in the log
// unless the log lies in that folder, when `folder` exists and fails the launcher's folder rule
// (context/launcher_folder.h JudgeLauncherFolder for a use); returns otherwise. A folder that
// passed is not looked at again in this run.
void RequireTrustedFolder(const CWString& folder);
