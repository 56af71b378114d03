// Running a cached launcher version in this one's place.
#pragma once

#include "foundation/wide_string.h"

class LauncherContext;

// Starts the loaded launcher manifest's launch program (the 32-bit edition's own file name)
// from its cache folder, in the configuration storage folder, with "--" joined to the run's
// link (blanks as "%20") or its rejoined command line; waits without limit. Its exit status,
// or the negated error code when it could not be started. Ends the run with 2 first when the
// cache folder fails RequireTrustedFolder.
int RunCachedLauncher(LauncherContext& context);
