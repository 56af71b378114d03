// Firefox's profile list read through the INI store, never written.
#include "session/firefox_profiles.h"

#include <cstdint>
#include <optional>
#include <string>

#include "foundation/control_escaping.h"
#include "foundation/error_text.h"
#include "foundation/file_checks.h"
#include "foundation/ini_storage.h"
#include "foundation/log_write.h"
#include "foundation/system_properties.h"
#include "platform/input_file.h"
#include "platform/known_folders.h"

namespace {

const wchar_t kProfilesIni[] = L"profiles.ini";

// profiles.ini lists a handful of profiles in a few hundred bytes; a larger file is not Firefox's
// and is not read into memory.
constexpr std::uint64_t kMaxProfilesIniBytes = 1024 * 1024;

// True when `path` is a regular file within kMaxProfilesIniBytes; a present file that is not is
// named in the log. The INI reader itself refuses what is not a regular file.
bool ProfilesIniReadable(const CWString& path) {
  platform::InputFile file;
  std::uint64_t size = 0;
  const int error = file.Open(path);
  if (error == 2 || error == 3) return false;
  if (error == 0 && file.Size(size) == 0 && size <= kMaxProfilesIniBytes) return true;
  CWString why;
  if (error == 5) {
    why = L"not a regular file, or not readable";
  } else if (error != 0) {
    why = ErrorCodeText(error);
  } else {
    why.Format(L"larger than %d bytes", static_cast<int>(kMaxProfilesIniBytes));
  }
  Log(1, L"Firefox profile list %s not read: %s\n", EscapeControls(path), why);
  return false;
}

// The profile folder `section` names: its "Path" below the folder of profiles.ini or, with
// "IsRelative=0", that path itself, which must then be absolute. False when it names none.
bool ProfileFolder(IniStorage& ini, const CWString& section, const APath& profilesIni,
                   APath& folder) {
  CWString path;
  if (ini.ReadString(path, L"", L"Path", section) == 0) return false;
  if (ini.ReadInt(L"IsRelative", section, 1) == 0) return folder.SetNativeFolder(path) == 0;
  folder = profilesIni;
  folder.ClearFileName();
  folder.AppendComponents(path);
  return true;
}

// The path of profiles.ini as GetFirefoxProfilesIniPath describes it; false when none is known.
bool ProfilesIniPath(APath& path) {
  if (const std::optional<std::wstring> home =
          platform::KnownFolder(platform::KnownFolderId::Profile);
      home && path.SetNativeFolder(CWString(*home)) == 0) {
    path.AppendComponents(L".mozilla/firefox");
    path.fileName = kProfilesIni;
    if (FileExists(path.GetFullPath())) return true;
  }
  // Debian's Firefox puts new profiles under the configuration folder when ~/.mozilla is missing.
  if (g_SystemProperties.GetFolder(L"AppDataFolder", path) <= 0) return false;
  path.AppendComponents(L"mozilla/firefox");
  path.fileName = kProfilesIni;
  return true;
}

}  // namespace

void GetFirefoxProfilesIniPath(CWString& out) {
  APath path;
  out = ProfilesIniPath(path) ? path.GetFullPath() : CWString();
}

void FindFirefoxProfileFiles(std::vector<APath>& out) {
  out.clear();
  APath profilesIni;
  if (!ProfilesIniPath(profilesIni)) return;

  if (!ProfilesIniReadable(profilesIni.GetFullPath())) return;
  IniStorage ini;
  ini.Open(profilesIni.GetFullPath());
  if (!ini.Load()) return;
  std::vector<CWString> sections;
  ini.EnumSections(sections);

  APath folder;
  for (const CWString& section : sections) {
    if (ini.ReadInt(L"Default", section, 0) == 0) continue;
    if (ProfileFolder(ini, section, profilesIni, folder)) out.push_back(folder);
  }
  CWString name;
  for (const CWString& section : sections) {
    if (ini.ReadString(name, L"", L"Name", section) == 0) continue;
    if (!ProfileFolder(ini, section, profilesIni, folder)) continue;
    folder.fileName = L"mimeTypes.rdf";
    if (FileExists(folder.GetFullPath())) {
      folder.ClearFileName();
      out.push_back(folder);
    }
  }
}
