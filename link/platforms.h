// The platform strings of the launcher's and the client's packages (with the ARM64 rule), the
// required launcher version; the server-version questions come with it.
#pragma once

#include "context/server_version.h"
#include "foundation/version_number.h"
#include "foundation/wide_string.h"

class LauncherContext;

// launcherFileName, launcherPlatform ("linux-all") and clientPlatform ("linux-x64"; the 32-bit
// edition "linux-ia32", or "linux-x64" with "qorlauncherl64" on a 64-bit system), each then
// under the ARM64 rule.
void InitPlatforms(LauncherContext& context);

// launcherPlatform = `platform`; on ARM64 with QORForceArmPackageUse above 0 (signed) it is
// "linux-arm64" and the launcher executable the edition's plain one.
void SetLauncherPlatform(LauncherContext& context, const CWString& platform);

// clientPlatform = `platform`, or "linux-arm64" under the same ARM64 rule.
void SetClientPlatform(LauncherContext& context, const CWString& platform);

// Moves `version` (text and parts) into requiredLauncherVersion.
void SetRequiredLauncherVersion(LauncherContext& context, VersionNumber version);
