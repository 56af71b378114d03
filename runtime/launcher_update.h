// The launcher self-update operations: cache scan, own version, decision, and the download,
// extraction and check of a launcher package.
//
// Until the launcher cache lands: no cached launcher is found, the own version stays empty,
// the decision is UPDATE_NOT_NEEDED, no cache folder exists, every package check and
// extraction reports invalid and a download reports the HTTP library's failed start.
#pragma once

#include "foundation/wide_string.h"

class LauncherContext;

enum LauncherUpdateDecision {
  UPDATE_NOT_NEEDED = 1,
  UPDATE_REQUIRED = 0,
  UPDATE_USE_CACHED = -1,
};

// Raises cachedLauncherVersion to the newest cached launcher; true when none is known.
bool FindLatestCachedLauncher(LauncherContext& context);
// Sets runningLauncherVersion from the running executable's version marker.
void ReadOwnFileVersion(LauncherContext& context);
// A LauncherUpdateDecision; may make the cached version the required one.
int DecideLauncherVersion(LauncherContext& context);
// 1 when the cache folder of the required launcher version exists, else 0.
int HasCachedLauncherFolder(LauncherContext& context);
// 0 when the unpacked package of the required version is valid, 1 (with a message) when not.
int CheckLauncherPackage(LauncherContext& context, CWString& message);
// Downloads the required launcher package; the HTTP library's result. With `exitOnFailure`
// a failure ends the run.
int DownloadLauncherPackage(LauncherContext& context, bool exitOnFailure);
// 0 when the downloaded package was unpacked and is valid, 1 when not.
int ExtractLauncherPackage(LauncherContext& context);
