// The shared objects loaded into the running process, for the start-up module check.
#pragma once

#include <string>
#include <vector>

namespace platform {

// Every shared object loaded into the process, in load order, by canonical path (links
// resolved, no length limit). The main program and objects named without a "/" (the vDSO) are
// left out, never looked up in the current folder. An object whose file is gone since it was
// loaded is named by its resolved folder and file name, else by the loader's name made absolute
// with "." and ".." taken as text, so that no such step climbs out of a folder the name shows.
void ListLoadedModules(std::vector<std::wstring>& out);

}  // namespace platform
