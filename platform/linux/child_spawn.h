// The one spawn behind every StartProcess, taking the program, arguments and environment as
// the bytes the kernel receives, for callers inside platform/ that hold bytes already.
#pragma once

#include <string>
#include <vector>

#include "platform/child_process.h"

namespace platform {

// Starts `program` (a path used as given) with `arguments` as its whole argv (empty: the
// program's path), `environment` in place of the caller's (null: UserEnvironment), in `folder`
// ("" the current one), with `standardOutput` as its standard output when not -1; otherwise as
// StartProcess. 0 or the code, also set as LastError.
int SpawnChild(const std::string& program, const std::vector<std::string>& arguments,
               const std::vector<std::string>* environment, const std::string& folder,
               StartMode mode, ChildProcess& child, int standardOutput = -1);

}  // namespace platform
