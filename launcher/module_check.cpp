// The loaded-module check: the trusted places, and each loaded module measured against them.
#include "launcher/module_check.h"

#include "context/program_end.h"
#include "foundation/apath.h"
#include "foundation/control_escaping.h"
#include "foundation/launcher_key.h"
#include "foundation/log_write.h"
#include "link/install_settings.h"
#include "platform/console.h"
#include "platform/edition.h"
#include "platform/load_guard.h"
#include "platform/loaded_modules.h"
#include "platform/process.h"
#include "platform/self_restart.h"
#include "platform/text.h"

namespace {

// `folder` begins with `trusted`, ignoring case; an empty `trusted` (an unknown folder) fails,
// since a zero-length prefix would match everything.
bool InFolder(const CWString& folder, const CWString& trusted) {
  // The size test also keeps Left within `folder`. Example: folder "/usr/lib/x/" with trusted
  // "/USR/LIB/" compares the first 9 characters and matches.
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

// The checks run in this order: system and windows folders by prefix, then the launcher's own path
// exactly, then program-files folders only while restrictSystemOnly is 0, then KnownDLLs paths
// exactly, then approved folders by whole components. A path with no "/" gets an empty folder,
// which fails every folder test, so only the exact-path lists can pass it.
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
  // An unread folder gives "", which InFolder treats as matching nothing.
  if (properties.GetFolder(name, folder) <= 0) return CWString();
  return folder.GetDirectory();
}

// An unreadable property and a zero value both count as not set.
bool NonZeroProperty(const CPropertyPairsPlusFolders& properties, const wchar_t* name) {
  int value = 0;
  return properties.GetInt(name, value) && value != 0;
}

// This is one shared, function-local copy read by the load-guard hooks. GuardLaterModuleLoads
// fills it, and CheckModulesAfterLoad copies it rather than changing it.
TrustedModulePlaces& GuardedPlaces() {
  static TrustedModulePlaces places;
  return places;
}

// This is the before-load hook. It returns the line naming the first loader search place outside
// the guarded places, or "" when every place passes.
std::wstring RefuseUntrustedSearchPlace() {
  return FindUntrustedSearchPlace(platform::ListLoaderSearchPlaces(), GuardedPlaces());
}

// Ends the run at once: a refused load may come from inside a library's own start-up (the HTTP
// library's, say), which a clean-up of that library would wait for or break.
void RefuseModule(const std::wstring& offending) {
  // The text goes to the log and to stderr. The run then ends with 5, the same code LauncherMain
  // returns when its start-up check finds a module.
  const CWString text(ModuleRefusalText(CWString(offending)));
  Log(1, L"%s\n", text);
  platform::WriteStderr(CAString(text + L"\n"));
  LogTrailer();
  platform::ExitNow(5);
}

bool TrustedIn(const std::wstring& module, const TrustedModulePlaces& places) {
  CWString offending;
  return !FindUntrustedModule({module}, places, offending);
}

bool TrustedLoad(const std::wstring& module) { return TrustedIn(module, GuardedPlaces()); }

// The copy keeps each loaded module out of the shared list, so the list does not grow with every
// load. After that, every loaded module is checked again, not just the new one, and the first one
// outside the places ends the run.
void CheckModulesAfterLoad(const std::wstring& module) {
  TrustedModulePlaces places = GuardedPlaces();
  // The window module is the launcher's own, found from its own place like the program.
  places.knownModules.emplace_back(module);
  std::vector<std::wstring> modules;
  platform::ListLoadedModules(modules);
  CWString offending;
  if (FindUntrustedModule(modules, places, offending)) RefuseModule(offending);
}

// The helper judges as the launcher does, with the places read as the launcher reads them.
const TrustedModulePlaces& HelperPlaces() {
  // This is built once, on the first helper check. It sets the OS and folder properties itself
  // because the helper is run from main before LauncherMain sets them.
  static const TrustedModulePlaces places = [] {
    SetOsVersionProperties();
    SetFolderProperties();
    return ReadTrustedModulePlaces(g_SystemProperties, CWString(platform::ExecutablePath()));
  }();
  return places;
}

}  // namespace

// The loop stops at the first module that fails IsTrusted and stores its path. Otherwise
// `offending` stays empty; an empty list returns false.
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
  // A 64-bit system trusts both program-files folders, otherwise only the one. A missing property
  // leaves an empty entry that matches nothing.
  if (NonZeroProperty(properties, L"OS::Running32biton64Bit") ||
      NonZeroProperty(properties, L"OS::Running64biton64Bit")) {
    places.programFilesFolders = {FolderProperty(properties, L"ProgramFiles64Folder"),
                                  FolderProperty(properties, L"ProgramFiles32Folder")};
  } else {
    places.programFilesFolders = {FolderProperty(properties, L"ProgramFilesFolder")};
  }
  places.modulePath = modulePath;
  // A non-zero value removes the program-files folders from trust in IsTrusted.
  places.restrictSystemOnly = ReadLauncherDword("HijackRestrictSystemOnly", 0);
  // Only the value names count; their data is ignored.
  RegStorage launcherKey = OpenLauncherKey();
  // KnownDLLs names are matched as exact full paths, and ApprovedDLLPaths names as folders by
  // whole components.
  launcherKey.EnumValueNames(places.knownModules, L"KnownDLLs");
  launcherKey.EnumValueNames(places.approvedFolders, L"ApprovedDLLPaths");
  return places;
}

// The places are read fresh here, without GuardedPlaces, so this check works before
// GuardLaterModuleLoads has run.
bool CheckLoadedDllLocations(const CPropertyPairsPlusFolders& properties,
                             const CWString& modulePath, CWString& offending) {
  const TrustedModulePlaces places = ReadTrustedModulePlaces(properties, modulePath);
  std::vector<std::wstring> modules;
  platform::ListLoadedModules(modules);
  return FindUntrustedModule(modules, places, offending);
}

// The path is escaped so that control characters in a file name cannot split the stderr line or
// the log record.
CAString ModuleRefusalText(const CWString& offending) {
  CAString text;
  text.Format(
      "QOR Client Launcher cannot start because of a fatal security issue.  The following "
      "DLL is not eligible to be loaded because it is not located in System folder.\n%s",
      EscapeControls(offending));
  return text;
}

// Each entry is judged by IsTrusted as if it were a module path. The result names the variable and
// the first failing entry, or is "" when all pass.
CWString FindUntrustedSearchPlace(const std::vector<platform::LoaderSearchPlace>& searched,
                                  const TrustedModulePlaces& places) {
  for (const platform::LoaderSearchPlace& place : searched) {
    CWString offending;
    if (FindUntrustedModule({place.path}, places, offending)) {
      CWString why;
      why.Format(L"%s names %s, outside the folders trusted for libraries",
                 CWString(place.variable), EscapeControls(offending));
      return why;
    }
  }
  return CWString();
}

// Only the Main64 edition checks; any other edition returns "", meaning no foreign module.
// Otherwise the result is the first untrusted loaded module's path.
std::wstring FindForeignModuleInHelper() {
  if (platform::GetEdition() != platform::Edition::Main64) return std::wstring();
  std::vector<std::wstring> modules;
  platform::ListLoadedModules(modules);
  CWString offending;
  // The boolean result is not needed because `offending` is already empty when nothing fails.
  FindUntrustedModule(modules, HelperPlaces(), offending);
  return offending;
}

namespace {

// Why the start-up restart did not happen, for the log.
const wchar_t* RestartFailureText(int error) {
  // Any code without its own case reads as a general start failure.
  switch (error) {
    case platform::kRestartAlreadyRestarted:
      return L"this launcher was started again already";
    case platform::kRestartNoArguments:
      return L"its arguments were not kept";
    case platform::kRestartNoProgramPath:
      return L"its own program file was not found";
    case platform::kRestartNoHandOver:
      return L"the original values could not be kept for it";
    case platform::kRestartEnvironmentRefused:
      return L"the system refused the environment as too large";
    default:
      return L"the program could not be started";
  }
}

}  // namespace

// The Compat32 edition allows every load, as LauncherMain's log line for that edition says.
bool TrustedLoadInHelper(const std::wstring& module) {
  return platform::GetEdition() != platform::Edition::Main64 || TrustedIn(module, HelperPlaces());
}

// There are three outcomes. A note kept from an earlier start is returned as it is. When no entry
// is refused, the result is "". Otherwise a restart without the refused entries is attempted.
CWString RestartWithoutUntrustedSearchPlaces(const TrustedModulePlaces& places) {
  if (const std::optional<std::wstring> note = platform::TakeRestartNote()) return CWString(*note);
  const std::vector<platform::SearchVariableChange> changes = platform::WithoutRefusedSearchPlaces(
      [&places](const platform::LoaderSearchPlace& place) -> std::wstring {
        return FindUntrustedSearchPlace({place}, places);
      });
  if (changes.empty()) return CWString();
  CWString note;
  for (const platform::SearchVariableChange& change : changes) {
    // Each removed entry becomes one line of the note that goes to RestartWithout along with the
    // changes.
    for (const auto& [entry, why] : change.removed) {
      CWString line;
      line.Format(L"Started again without the entry \"%s\" of %s: %s.\n", EscapeControls(entry),
                  CWString(platform::DecodeUtf8(change.name)), CWString(why));
      note += line;
    }
  }
  // Any return from RestartWithout is reported as a failure, with its error code and every refused
  // entry listed as kept.
  const int error = platform::RestartWithout(changes, note);
  CWString failed;
  failed.Format(L"Could not start again without the untrusted library places (error %d: %s).\n",
                error, RestartFailureText(error));
  for (const platform::SearchVariableChange& change : changes) {
    for (const auto& [entry, why] : change.removed) {
      CWString line;
      line.Format(L"The entry \"%s\" of %s stays: %s.\n", EscapeControls(entry),
                  CWString(platform::DecodeUtf8(change.name)), CWString(why));
      failed += line;
    }
  }
  return failed;
}

void GuardLaterModuleLoads(const TrustedModulePlaces& places) {
  // The shared places are set before the hooks are installed, so the first guarded load already
  // sees them.
  GuardedPlaces() = places;
  // The window module is the launcher's own, found from its own place like the program.
  if (const std::wstring window = platform::WindowModulePath(); !window.empty()) {
    GuardedPlaces().knownModules.emplace_back(window);
  }
  // Two guards are installed. The first is a per-load test that uses TrustedLoad and ends the run
  // through RefuseModule. The second is a guard with before-load, after-load and helper hooks.
  platform::GuardLibraryLoads(TrustedLoad, RefuseModule);
  platform::ModuleLoadGuard guard;
  guard.beforeLoad = RefuseUntrustedSearchPlace;
  guard.afterLoad = CheckModulesAfterLoad;
  guard.foreignInHelper = RefuseModule;
  platform::SetModuleLoadGuard(guard);
}
