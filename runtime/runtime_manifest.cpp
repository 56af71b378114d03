// The manifest object: its reset, state and folder getters, and the one instance.
#include "runtime/runtime_manifest.h"

#include "context/launcher_context.h"

int RuntimeManifest::Reset() {
  document.Clear();
  root = nullptr;
  version = nullptr;
  signatureAttribute = nullptr;
  platformMap = nullptr;
  packageList = nullptr;
  signatureElement = nullptr;
  // They point into the cleared document.
  plats.clear();
  packages.clear();
  launcherMode = false;
  lastCheck_.clear();
  return 0;
}

bool RuntimeManifest::IsLoaded() const {
  return root != nullptr && platformMap != nullptr && packageList != nullptr;
}

CWString RuntimeManifest::GetCacheFolder() const { return IsLoaded() ? cacheFolder : CWString(); }

CWString RuntimeManifest::GetConfigFolder() const { return IsLoaded() ? configFolder : CWString(); }

CWString RuntimeManifest::GetLaunchExeName() const {
  return IsLoaded() ? launchExeName : CWString();
}

CWString RuntimeManifest::GetZipPath(const LauncherContext& context) const {
  if (!IsLoaded()) return CWString();
  CWString path = context.GetStorageFolder();
  path.AddTrailingSeparator();
  path.append(zipPackage);
  return path;
}

CWString RuntimeManifest::GetZipPath() const { return GetZipPath(GetLauncherContext()); }

RuntimeManifest& GetRuntimeManifest() {
  // Deliberately leaked, like the launcher context: used until the process ends.
  static RuntimeManifest* const manifest = new RuntimeManifest();
  return *manifest;
}
