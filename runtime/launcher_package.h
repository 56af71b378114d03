// The names of the launcher package, its manifest and its cache folder.
#pragma once

#include "foundation/wide_string.h"

class LauncherContext;

// Storage folder + "qorlauncher-<required version>-<launcherPlatform>.zip-cache".
CWString GetLauncherCacheFolder(const LauncherContext& context);

// "qorlauncher-<required version>-<package platform>.zip": launcherPlatform with "linux-x64",
// or else "linux-ia32", made "linux-all".
CWString GetLauncherPackageName(const LauncherContext& context);

// The package name with ".xml" in place of ".zip".
CWString GetLauncherManifestName(const LauncherContext& context);
