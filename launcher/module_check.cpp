// The loaded-module check: the trusted places, and each loaded module measured against them.
#include "launcher/module_check.h"

#include "foundation/apath.h"
#include "foundation/launcher_key.h"
#include "link/install_settings.h"
#include "platform/loaded_modules.h"

namespace {

// `folder` begins with `trusted`, ignoring case; an empty `trusted` (an unknown folder) fails,
// since a zero-length prefix would match everything.
bool InFolder(const CWString& folder, const CWString& trusted) {
  if (trusted.empty() || folder.size() < trusted.size()) return false;
  return folder.Left(static_cast<int>(trusted.size())).CompareNoCase(trusted.c_str()) == 0;
}

// An approved name taken as whole components: "/srv/plug" covers "/srv/plug/", not
// "/srv/plugins/".
bool InApprovedFolder(const CWString& folder, CWString approved) {
  if (approved.empty()) return false;
  if (approved.back() != L'/') approved.push_back(L'/');
  return InFolder(folder, approved);
}

// The same full path, ignoring case; an empty name (an unread path) names nothing.
bool SamePath(const CWString& path, const CWString& listed) {
  return !listed.empty() && path.CompareNoCase(listed.c_str()) == 0;
}

bool IsTrusted(const CWString& path, const TrustedModulePlaces& places) {
  // The text up to the last "/": a path parser would refuse characters Linux names may hold.
  const size_t slash = path.rfind(L'/');
  const CWString folder =
      slash == CWString::npos ? CWString() : path.Left(static_cast<int>(slash + 1));
  if (InFolder(folder, places.systemFolder) || InFolder(folder, places.windowsFolder)) return true;
  if (SamePath(path, places.modulePath)) return true;
  if (places.restrictSystemOnly == 0) {
    for (const CWString& programFiles : places.programFilesFolders) {
      if (InFolder(folder, programFiles)) return true;
    }
  }
  for (const CWString& known : places.knownModules) {
    if (SamePath(path, known)) return true;
  }
  for (const CWString& approved : places.approvedFolders) {
    if (InApprovedFolder(folder, approved)) return true;
  }
  return false;
}

CWString FolderProperty(const CPropertyPairsPlusFolders& properties, const wchar_t* name) {
  APath folder;
  if (properties.GetFolder(name, folder) <= 0) return CWString();
  return folder.GetDirectory();
}

bool NonZeroProperty(const CPropertyPairsPlusFolders& properties, const wchar_t* name) {
  int value = 0;
  return properties.GetInt(name, value) && value != 0;
}

}  // namespace

bool FindUntrustedModule(const std::vector<std::wstring>& modules,
                         const TrustedModulePlaces& places, CWString& offending) {
  offending.clear();
  for (const std::wstring& module : modules) {
    const CWString path(module);
    if (!IsTrusted(path, places)) {
      offending = path;
      return true;
    }
  }
  return false;
}

TrustedModulePlaces ReadTrustedModulePlaces(const CPropertyPairsPlusFolders& properties,
                                            const CWString& modulePath) {
  TrustedModulePlaces places;
  places.systemFolder = FolderProperty(properties, L"SystemFolder");
  places.windowsFolder = FolderProperty(properties, L"WindowsFolder");
  if (NonZeroProperty(properties, L"OS::Running32biton64Bit") ||
      NonZeroProperty(properties, L"OS::Running64biton64Bit")) {
    places.programFilesFolders = {FolderProperty(properties, L"ProgramFiles64Folder"),
                                  FolderProperty(properties, L"ProgramFiles32Folder")};
  } else {
    places.programFilesFolders = {FolderProperty(properties, L"ProgramFilesFolder")};
  }
  places.modulePath = modulePath;
  places.restrictSystemOnly = ReadLauncherDword("HijackRestrictSystemOnly", 0);
  // Only the value names count; their data is ignored.
  RegStorage launcherKey = OpenLauncherKey();
  launcherKey.EnumValueNames(places.knownModules, L"KnownDLLs");
  launcherKey.EnumValueNames(places.approvedFolders, L"ApprovedDLLPaths");
  return places;
}

bool CheckLoadedDllLocations(const CPropertyPairsPlusFolders& properties,
                             const CWString& modulePath, CWString& offending) {
  // Library searches need no narrowing here: neither executable carries a search path
  // (RPATH or RUNPATH), so later loads look only where the system's loader looks.
  const TrustedModulePlaces places = ReadTrustedModulePlaces(properties, modulePath);
  std::vector<std::wstring> modules;
  platform::ListLoadedModules(modules);
  return FindUntrustedModule(modules, places, offending);
}
