// The launcher self-update operations: cache scan, own version, decision, and the check and
// extraction of a launcher package. The download lives in session/launcher_package_download.h.
#pragma once

#include "foundation/wide_string.h"

class LauncherContext;

enum LauncherUpdateDecision {
  UPDATE_NOT_NEEDED = 1,
  UPDATE_REQUIRED = 0,
  UPDATE_USE_CACHED = -1,
};

// Raises cachedLauncherVersion to the newest version whose folder in the storage folder,
// "qorlauncher-<version>-<launcherPlatform>.zip-cache" exactly (a real folder), holds a package
// that passes CheckLauncherPackage; other folders are ignored, an empty one of that name removed
// (outside secure launch). True when no cached version is known afterwards.
bool FindLatestCachedLauncher(LauncherContext& context);
// FindLatestCachedLauncher for the self-update decision, after ReadOwnFileVersion: only a
// version the decision could choose is looked for (above the running version, or above the
// required one when this launcher is older), none in secure launch or when this launcher is
// the one required; so a launch without a newer cached launcher checks no package.
bool FindCachedLauncherToRun(LauncherContext& context);
// Sets runningLauncherVersion from the running executable's version marker; empty on failure.
void ReadOwnFileVersion(LauncherContext& context);
// A LauncherUpdateDecision; may make the cached version the required one. Logs at level 1.
int DecideLauncherVersion(LauncherContext& context);
// 1 when the cache folder of the required launcher version exists, else 0.
int HasCachedLauncherFolder(LauncherContext& context);
// Loads the required version's launcher manifest in launcher mode: RuntimeManifest::Load's result.
int ReadLauncherManifest(LauncherContext& context);
// 0 when the unpacked package of the required version is valid: a signed versioned manifest,
// the program among its files, a zip holding only the manifest and its files, every file
// passing its signature. 1 with `message` when not; a version found valid is not read again.
int CheckLauncherPackage(LauncherContext& context, CWString& message);
// Unpacks the downloaded package (ending the run with 2 when it cannot) and checks it, once
// more after a failed check: 0 valid, 1 not.
int ExtractLauncherPackage(LauncherContext& context);
