// Launcher settings. Until the settings store lands nothing is stored, so each reader gives
// the value the finished code gives without settings.
#include "launcher/install_settings.h"

#include "launcher/launcher_context.h"
#include "platform/environment.h"

namespace {

CWString DefaultStorageFolder() {
  CWString folder(platform::ExpandEnvironmentText(L"%USERPROFILE%"));
  folder.append(L"/.qorc-webcache/");
  return folder;
}

}  // namespace

std::uint32_t ReadLauncherDword(const char*, std::uint32_t defaultValue) { return defaultValue; }

int ReadLauncherString(const char*, CWString& out) {
  out.clear();
  return 0;
}

void GetRuntimesInstallDir(CWString& out) { out = L"/opt/Halcyra/QORRuntime/"; }

void LoadSecureLaunchMode(LauncherContext& context) { context.secureLaunchMode = SECURE_LAUNCH_OFF; }

void LoadConfigStorageFolder(LauncherContext& context) {
  context.configStorageFolder = DefaultStorageFolder();
}

void LoadBinaryStorageFolder(LauncherContext& context) {
  context.binaryStorageFolder = DefaultStorageFolder();
}
