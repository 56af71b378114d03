// The global system property bag and its filling from the kernel and the known folders.
#include "foundation/system_properties.h"

#include <optional>

#include "foundation/shell_folders.h"
#include "platform/edition.h"
#include "platform/environment.h"
#include "platform/known_folders.h"
#include "platform/system_facts.h"

// The process-wide bag: SetOsVersionProperties and SetFolderProperties fill it, and
// ExpandReference reads from it.
CPropertyPairsPlusFolders g_SystemProperties;

namespace {

using platform::KnownFolderId;

// None rows are skipped by SetFolderProperties, Folder uses the known folder's text, and
// RootOfFolder uses only the root of that text.
enum class Source { None, Folder, RootOfFolder };

// A negative `code` marks a row that is stored even when its path is invalid and never falls back
// to the Shell Folders value.
struct FolderRow {
  const wchar_t* name;
  int code;
  Source source;
  KnownFolderId folder;
  const wchar_t* shellFolderValue;  // read when the folder's own text is refused; null: none
};

// The Windows special-folder table in its order; rows without a Linux counterpart stay
// absent, and one program folder serves both editions.
constexpr FolderRow kFolderRows[] = {
    {L"AppDataFolder", 26, Source::Folder, KnownFolderId::AppData, L"AppData"},
    {L"TemplateFolder", 21, Source::None, {}, L"Templates"},
    {L"DesktopFolder", 0, Source::Folder, KnownFolderId::Desktop, L"Desktop"},
    {L"FavoritesFolder", 6, Source::None, {}, L"Favorites"},
    {L"FontsFolder", 20, Source::None, {}, L"Fonts"},
    {L"NetHoodFolder", 19, Source::None, {}, L"NetHood"},
    {L"PersonalFolder", 5, Source::None, {}, L"Personal"},
    {L"PrintHoodFolder", 27, Source::None, {}, L"PrintHood"},
    {L"ProgramMenuFolder", 2, Source::None, {}, L"Programs"},
    {L"RecentFolder", 8, Source::None, {}, L"Recent"},
    {L"SendToFolder", 9, Source::None, {}, L"SendTo"},
    {L"StartMenuFolder", 11, Source::None, {}, L"Start Menu"},
    {L"StartupFolder", 7, Source::None, {}, L"Startup"},
    {L"LocalAppDataFolder", 28, Source::Folder, KnownFolderId::LocalAppData, L"Local AppData"},
    {L"MyPicturesFolder", 39, Source::None, {}, L"My Pictures"},
    {L"CommonAppDataFolder", 35, Source::None, {}, nullptr},
    {L"AdminToolsFolder", 47, Source::None, {}, L"Administrative Tools"},
    {L"SystemFolder", 37, Source::Folder, KnownFolderId::System, nullptr},
    {L"ProgramFilesFolder", 38, Source::Folder, KnownFolderId::ProgramFiles, nullptr},
    {L"CommonFilesFolder", 43, Source::None, {}, nullptr},
    {L"SystemFolder64", 999, Source::None, {}, nullptr},
    {L"ProgramFiles64Folder", 1062, Source::Folder, KnownFolderId::ProgramFiles, nullptr},
    {L"CommonFiles64Folder", 1067, Source::None, {}, nullptr},
    {L"CommonStartMenuFolder", 22, Source::None, {}, L"Common Start Menu"},
    {L"CommonProgramMenuFolder", 23, Source::None, {}, L"Common Programs"},
    {L"CommonStartupFolder", 24, Source::None, {}, L"Common Startup"},
    {L"CommonDesktopFolder", 25, Source::None, {}, L"Common Desktop"},
    {L"System16Folder", -1, Source::None, {}, nullptr},
    {L"TempFolder", -2, Source::Folder, KnownFolderId::Temp, nullptr},
    {L"WindowsFolder", -3, Source::Folder, KnownFolderId::OsFolder, nullptr},
    {L"WindowsVolume", -4, Source::RootOfFolder, KnownFolderId::OsFolder, nullptr},
    {L"ProgramFiles32Folder", 2086, Source::Folder, KnownFolderId::ProgramFiles, nullptr},
};

// Empty text when the platform has no such folder; for RootOfFolder, the folder text goes through
// APath and only its root is kept.
CWString FolderText(const FolderRow& row) {
  const std::optional<std::wstring> folder = platform::KnownFolder(row.folder);
  if (!folder) return CWString();
  if (row.source == Source::Folder) return CWString(*folder);
  APath path;
  path.SetDirectory(*folder);
  return path.GetRoot();
}

CWString NumberText(long long number) {
  CWString text;
  // Formats the number as 64-bit signed decimal.
  text.Format(L"%I64d", number);
  return text;
}

}  // namespace

int CPropertyPairsPlusFolders::GetFolder(const CWString& name, APath& out) const {
  out = APath();
  // The first entry whose name matches, ignoring case, wins. A matched but invalid path is still
  // copied to `out` and gives 0, the same as no match.
  for (const SpecialFolderEntry& entry : specialFolders) {
    if (entry.name.CompareNoCase(name.c_str()) == 0) {
      out = entry.path;
      return out.IsValid() ? out.GetDirectory().GetLength() : 0;
    }
  }
  return 0;
}

bool CPropertyPairsPlusFolders::ExpandReference(const CWString& name, CWString& value) const {
  // Lookup order: plain properties first, then a special folder with a non-empty directory, then
  // the environment variable written as %name%. An empty expansion counts as not found.
  if (CPropertyPairs::ExpandReference(name, value)) return true;
  APath folder;
  if (GetFolder(name, folder) > 0) {
    value = folder.GetDirectory();
    return true;
  }
  CWString reference = L"%";
  reference.append(name).append(L"%");
  value = platform::ExpandEnvironmentText(reference);
  return !value.empty();
}

int SetOsVersionProperties() {
  int major = 0;
  int minor = 0;
  // On a kernel error nothing is set, not even the Wow64 properties.
  if (const int error = platform::KernelVersion(major, minor); error != 0) return error;
  g_SystemProperties.Set(L"OS::MajorVersion", NumberText(major));
  g_SystemProperties.Set(L"OS::MinorVersion", NumberText(minor));
  // Linux takes the place of the NT family.
  g_SystemProperties.Set(L"OS::VersionNT", NumberText(major * 100LL + minor));
  SetWow64Properties();
  return 0;
}

void SetWow64Properties() {
  CPropertyPairsPlusFolders& bag = g_SystemProperties;
  // Only the first call acts. It copies OS::VersionNT as the bag holds it then, so it must run
  // after VersionNT is set for the copies to carry the version.
  if (bag.HasValue(L"OS::SysWowChecked")) return;
  CWString version;
  bag.GetValue(L"OS::VersionNT", version);
  bag.Set(L"OS::SysWowChecked", L"1");
  // A 64-bit edition sets VersionNT64 and Running64biton64Bit; a 32-bit edition on a 64-bit system
  // sets VersionNT64 and Running32biton64Bit; any other edition adds neither.
  if (platform::GetEdition() == platform::Edition::Main64) {
    bag.Set(L"OS::VersionNT64", version);
    bag.Set(L"OS::Running64biton64Bit", version);
  } else if (platform::Is32BitEditionOn64BitSystem()) {
    bag.Set(L"OS::VersionNT64", version);
    bag.Set(L"OS::Running32biton64Bit", version);
  }
}

int SetFolderProperties() {
  SetWow64Properties();
  CPropertyPairsPlusFolders& bag = g_SystemProperties;
  // Rebuilt from scratch on each call, in table order.
  bag.specialFolders.clear();
  for (const FolderRow& row : kFolderRows) {
    if (row.source == Source::None) continue;
    APath path;
    const int parsed = path.SetDirectory(FolderText(row));
    // Negative-code rows keep the known folder's result, even an invalid path.
    if (row.code < 0) {
      bag.specialFolders.push_back({row.code, row.name, path});
      continue;
    }
    // A nonzero result means SetDirectory refused the text. Value names starting with "Common" are
    // read from the machine hive, others from the user hive. A failed read leaves the text empty,
    // and the path's validity then decides.
    if (parsed != 0 && row.shellFolderValue != nullptr) {
      const CWString valueName(row.shellFolderValue);
      CWString text;
      ReadShellFolderValue(valueName.Left(6).CompareNoCase(L"Common") == 0, valueName, text);
      path.SetDirectory(text);
    }
    // Rows still invalid after the fallback are left out of the list.
    if (path.IsValid()) bag.specialFolders.push_back({row.code, row.name, path});
  }
  return 0;
}
