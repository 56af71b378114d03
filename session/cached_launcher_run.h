// Running a cached launcher version in this one's place.
//
// Until client start lands no cached launcher can be started: -1.
#pragma once

class LauncherContext;

// Starts the cached launcher, waits for it and returns its exit status; a negative value when
// it could not be started.
int RunCachedLauncher(LauncherContext& context);
