// The required launcher version and the launcher package's names.
//
// Until platforms and package names land: SetRequiredLauncherVersion already stores the
// version; GetLauncherPackageName is a seam that logs that it is not available and gives "".
#pragma once

#include "foundation/version_number.h"
#include "foundation/wide_string.h"

class LauncherContext;

// Moves `version` (text and parts) into requiredLauncherVersion.
void SetRequiredLauncherVersion(LauncherContext& context, VersionNumber version);

// "qorlauncher-<required version>-<package platform>.zip".
CWString GetLauncherPackageName(const LauncherContext& context);
