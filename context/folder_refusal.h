// The refusal of a folder that another user could change: what the launcher starts or reads
// settings from must be the running user's alone.
#pragma once

#include "foundation/wide_string.h"

// What a link at the folder's own name means to the use that follows.
enum class LinkAtName {
  Refused,   // the use would go through it: refused as any folder failing the rule
  Replaced,  // the use replaces it and never follows it (extraction into a package's folder)
};

// Ends the run with 2 after "Refusing to use <folder>: <why>.\n" on standard error, and in the log
// unless the log lies in that folder, when `folder` exists and fails the launcher's folder rule
// (context/launcher_folder.h JudgeLauncherFolder for a use); returns otherwise, also for a link
// at its name when `link` is Replaced. A folder that passed is not looked at again in this run.
void RequireTrustedFolder(const CWString& folder, LinkAtName link = LinkAtName::Refused);
