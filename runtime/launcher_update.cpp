// Launcher self-update operations; until the launcher cache lands they find and do nothing.
#include "runtime/launcher_update.h"

#include <curl/curl.h>

#include "context/launcher_context.h"

bool FindLatestCachedLauncher(LauncherContext& context) {
  return context.cachedLauncherVersion.IsEmpty();
}

void ReadOwnFileVersion(LauncherContext&) {}

int DecideLauncherVersion(LauncherContext&) { return UPDATE_NOT_NEEDED; }

int HasCachedLauncherFolder(LauncherContext&) { return 0; }

int CheckLauncherPackage(LauncherContext&, CWString& message) {
  message.clear();
  return 1;
}

int DownloadLauncherPackage(LauncherContext&, bool) { return CURLE_FAILED_INIT; }

int ExtractLauncherPackage(LauncherContext&) { return 1; }
