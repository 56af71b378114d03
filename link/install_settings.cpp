// Launcher settings from the registry: the DWORD readers and the folders built from them.
#include "link/install_settings.h"

#include "context/launcher_context.h"
#include "foundation/environment_helpers.h"
#include "foundation/launcher_key.h"
#include "foundation/reg_storage.h"
#include "foundation/system_properties.h"
#include "runtime/own_folder.h"

namespace reg = platform::registry;

namespace {

// Values are read from the launcher key itself.
std::uint32_t ReadDwordSetting(const CWString& name, std::uint32_t defaultValue) {
  RegStorage store = OpenLauncherKey();
  store.UseBaseKeyAsSection();
  return static_cast<std::uint32_t>(store.GetDword(name, L"", static_cast<int>(defaultValue)));
}

// The setting trimmed of blanks; "" when absent or blank.
CWString TrimmedSetting(const char* name) {
  CWString value;
  ReadLauncherString(name, value);
  value.Trim();
  return value;
}

}  // namespace

std::uint32_t ReadLauncherDword(const char* name, std::uint32_t defaultValue) {
  return ReadDwordSetting(CWString(name), defaultValue);
}

std::uint32_t ReadLauncherDword(unsigned id, std::uint32_t defaultValue) {
  return ReadDwordSetting(CWString(MakeResourceId(id)), defaultValue);
}

void GetRuntimesInstallDir(CWString& out) {
  out.clear();
  reg::Key runtimes;
  if (reg::OpenKey(reg::Root::LocalMachine, L"SOFTWARE\\Halcyra\\Velantis\\Runtimes",
                   reg::Access::Read, reg::kView64, runtimes) == 0) {
    RegStorage store(L"LM\\SOFTWARE\\Halcyra\\Velantis\\Runtimes", 1, reg::kView64);
    store.UseBaseKeyAsSection();
    store.ReadString(out, L"", L"INSTALLDIR", L"");
    // Blanks alone count as no setting: they would name a folder relative to the working one.
    out.Trim();
    out = g_SystemProperties.ExpandAll(out);
  }
  // Read before the system properties are filled: %ProgramFiles% comes from the environment.
  if (out.empty()) out = g_SystemProperties.ExpandAll(L"%ProgramFiles%/Halcyra/QORRuntime");
  AddTrailingSeparator(out);
}

void SetInstallDir(LauncherContext& context, const CWString& path) {
  context.installDir = path;
  AddTrailingSeparator(context.installDir);
}

void LoadSecureLaunchMode(LauncherContext& context) {
  CWString mode;
  context.secureLaunchMode = SECURE_LAUNCH_OFF;
  if (ReadLauncherString("SecureLaunchFolderOnly", mode) < 1) return;
  if (mode.CompareNoCase(L"Force") == 0) {
    context.secureLaunchMode = SECURE_LAUNCH_FORCED;
  } else if (mode.CompareNoCase(L"DefaultSecure") == 0) {
    context.secureLaunchMode = SECURE_LAUNCH_DEFAULT_SECURE;
  }
}

void LoadConfigStorageFolder(LauncherContext& context) {
  CWString base = TrimmedSetting("ConfigStorageFolder");
  if (base.empty()) base = GetUserProfileFolder();
  if (!base.empty()) AddTrailingSeparator(base);
  base.append(kWebCacheFolderName).append(L"/");
  context.configStorageFolder = base;
}

void LoadBinaryStorageFolder(LauncherContext& context) {
  CWString folder = TrimmedSetting("BinaryStorageFolder");
  if (folder.empty()) folder = DefaultStorageFolder();
  AddTrailingSeparator(folder);
  context.binaryStorageFolder = folder;
}
