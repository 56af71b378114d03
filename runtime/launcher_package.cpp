// The launcher package's names, from the required version and the launcher platform.
#include "runtime/launcher_package.h"

#include "context/launcher_context.h"

namespace {

// "qorlauncher-<required version>-<platform>.zip".
CWString LauncherZipName(const LauncherContext& context, const CWString& platform) {
  CWString name;
  // With required version "1.2" and platform "linux-x64" this gives
  // "qorlauncher-1.2-linux-x64.zip".
  return name.Format(L"qorlauncher-%s-%s.zip", context.requiredLauncherVersion.GetText(), platform);
}

}  // namespace

CWString GetLauncherCacheFolder(const LauncherContext& context) {
  // The cache folder keeps the launcher platform unchanged, giving
  // "<storage>qorlauncher-<version>-linux-x64.zip-cache".
  return context.GetStorageFolder() + LauncherZipName(context, context.launcherPlatform) +
         L"-cache";
}

CWString GetLauncherPackageName(const LauncherContext& context) {
  CWString platform = context.launcherPlatform;
  // Replace returns its count, so "linux-ia32" is tried only when no "linux-x64" was found; both
  // map to one "linux-all" package.
  if (platform.Replace(L"linux-x64", L"linux-all") == 0) {
    platform.Replace(L"linux-ia32", L"linux-all");
  }
  return LauncherZipName(context, platform);
}

CWString GetLauncherManifestName(const LauncherContext& context) {
  CWString name = GetLauncherPackageName(context);
  // The manifest shares the package's name, with ".xml" in place of ".zip".
  name.Replace(L".zip", L".xml");
  return name;
}
