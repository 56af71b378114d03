// Required launcher version; the package name is a seam until platforms land.
#include "launcher/platforms.h"

#include <utility>

#include "launcher/launcher_context.h"
#include "launcher/log_setup.h"

void SetRequiredLauncherVersion(LauncherContext& context, VersionNumber version) {
  context.requiredLauncherVersion = std::move(version);
}

CWString GetLauncherPackageName(const LauncherContext&) {
  Log(1, L"%s\n", L"GetLauncherPackageName is not available yet.");
  return CWString();
}
