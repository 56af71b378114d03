// The cached launcher's program path, shared by its check and its start.
#include "runtime/launcher_program.h"

#include "foundation/control_escaping.h"
#include "foundation/log_write.h"
#include "platform/edition.h"
#include "runtime/runtime_manifest.h"

CWString Compat32LauncherName(const CWString& name) {
  CWString lower = name;
  lower.MakeLower();
  // The test reads the name as given, while the replacement works on the lower-cased copy, so
  // "QorLauncher.exe" becomes "qorlauncherl.exe".
  if (name.Find(L"qorlauncherl") >= 0) return lower;
  lower.Replace(L"qorlauncher", L"qorlauncherl");
  Log(10, L"Switching to appname %s\n", EscapeControls(lower));
  return lower;
}

CWString CachedLauncherProgramPath(const LauncherContext&) {
  const RuntimeManifest& manifest = GetRuntimeManifest();
  CWString name = manifest.GetLaunchExeName();
  if (platform::GetEdition() == platform::Edition::Compat32) name = Compat32LauncherName(name);
  // The manifest's cache folder already ends in "-cache/", so the program name is appended without
  // a separator.
  return manifest.GetCacheFolder() + name;
}
