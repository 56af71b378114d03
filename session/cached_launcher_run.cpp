// Cached launcher run; until client start lands nothing can be started.
#include "session/cached_launcher_run.h"

int RunCachedLauncher(LauncherContext&) { return -1; }
