// Launcher self-update: which launcher version runs, and whether a cached package may be started.
#include "runtime/launcher_update.h"

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "context/launcher_context.h"
#include "foundation/control_escaping.h"
#include "foundation/file_checks.h"
#include "foundation/log_write.h"
#include "platform/file_removal.h"
#include "platform/file_version.h"
#include "platform/folder_listing.h"
#include "platform/text.h"
#include "runtime/launcher_package.h"
#include "runtime/launcher_program.h"
#include "runtime/package_extraction.h"
#include "runtime/runtime_manifest.h"
#include "runtime/zip_reader.h"

namespace {

// The version last found valid in this run.
VersionNumber& CheckedVersion() {
  static VersionNumber checked;
  return checked;
}

bool SameParts(const VersionNumber& a, const VersionNumber& b) {
  return a.major == b.major && a.minor == b.minor && a.build == b.build && a.revision == b.revision;
}

// The version text of a cache folder's name; empty when no "-" follows "qorlauncher-".
CWString CachedVersionText(const std::wstring& name) {
  static const std::wstring prefix = L"qorlauncher-";
  const size_t start = name.find(prefix);
  if (start == std::wstring::npos || name.find(L".zip-cache") == std::wstring::npos) return {};
  const size_t begin = start + prefix.size();
  const size_t end = name.find(L'-', begin);
  if (end == std::wstring::npos) return {};
  return CWString(name.substr(begin, end - begin));
}

CWString LauncherManifestPath(const LauncherContext& context) {
  return GetLauncherCacheFolder(context) + L"/" + GetLauncherManifestName(context);
}

// Why a launcher package will not be started; the run then goes on quietly with this launcher.
void LogRefusal(const CWString& manifestPath, const wchar_t* reason) {
  Log(1, L"Launcher package %s refused: %s.\n", EscapeControls(manifestPath), reason);
}

bool ProgramIsListed(const LauncherContext& context, const RuntimeManifest& manifest) {
  const CWString program = CachedLauncherProgramPath(context);
  for (const ManifestFileEntry& entry : manifest.files) {
    if (manifest.FilePath(entry) == program) return true;
  }
  return false;
}

// The package zip must hold nothing but the manifest and the manifest's files: a manifest
// inside it cannot carry the zip's digest, so its listing is what is checked.
bool ZipHoldsOnlyListed(const LauncherContext& context, const RuntimeManifest& manifest) {
  const CWString zipPath = context.GetStorageFolder() + GetLauncherPackageName(context);
  std::vector<std::string> names;
  if (ListZipFileEntries(platform::EncodeUtf8(zipPath), names) != ZIP_OK) return false;
  std::set<CWString> listed;
  for (const ManifestFileEntry& entry : manifest.files) listed.insert(manifest.FilePath(entry));
  const CWString manifestName = GetLauncherManifestName(context);
  const CWString cacheFolder = manifest.GetCacheFolder();
  for (const std::string& name : names) {
    const CWString wide(platform::DecodeUtf8(name));
    if (wide != manifestName && listed.count(cacheFolder + wide) == 0) return false;
  }
  return true;
}

// 0 when the loaded manifest and the unpacked files may be started, else the message's format.
const wchar_t* CheckLoaded(LauncherContext& context, const CWString& manifestPath) {
  RuntimeManifest& manifest = GetRuntimeManifest();
  const wchar_t* notSigned = L"%s has been modified or is no longer. Cannot perform action.\n";
  const wchar_t* invalid = L"%s is not valid. Cannot perform action.\n";
  // The unversioned format would pass on the digest the link itself brings.
  if (!manifest.version || !manifest.signature) {
    LogRefusal(manifestPath, L"manifest not signed");
    return notSigned;
  }
  if (!manifest.ValidateXml()) return notSigned;
  // The signed manifest names its own package: one cached under another version's name is that
  // other version, whatever its folder says.
  if (manifest.zipPackage != GetLauncherPackageName(context)) {
    LogRefusal(manifestPath, L"package of another version");
    return invalid;
  }
  if (!ProgramIsListed(context, manifest)) {
    LogRefusal(manifestPath, L"program not among its signed files");
    return invalid;
  }
  if (!ZipHoldsOnlyListed(context, manifest)) {
    LogRefusal(manifestPath, L"zip missing or holding an unlisted file");
    return invalid;
  }
  if (!manifest.ValidateFiles()) return invalid;
  return nullptr;
}

}  // namespace

namespace {

// True when the required version's unpacked package may be started. An empty folder of that
// name is what an interrupted download of an earlier release left: removed (not in secure
// launch, where the folder is the administrator's).
bool UsableCachedLauncher(LauncherContext& context) {
  const CWString folder = GetLauncherCacheFolder(context);
  if (!context.IsSecureLaunch() && platform::RemoveEmptyFolder(folder) == 0) {
    Log(1, L"Empty cached launcher folder %s removed.\n", EscapeControls(folder));
    return false;
  }
  CWString message;
  if (CheckLauncherPackage(context, message) == 0) return true;
  Log(1, L"Cached launcher %s ignored: %s", context.requiredLauncherVersion.GetText(), message);
  return false;
}

// Raises cachedLauncherVersion to the newest usable cached launcher above `floor` (and above
// the version already found). Only a folder named exactly as its version's package unpacks
// (this platform, a version that reads back as written) is looked at, newest first, until one
// passes its check.
bool FindCachedAbove(LauncherContext& context, VersionNumber floor) {
  if (floor < context.cachedLauncherVersion) floor = context.cachedLauncherVersion;
  platform::FolderListing listing;
  if (platform::ListFolder(context.GetStorageFolder(), false, listing) != 0) {
    return context.cachedLauncherVersion.IsEmpty();
  }
  const VersionNumber required = context.requiredLauncherVersion;
  std::vector<VersionNumber> candidates;
  for (const platform::FolderEntry& entry : listing.entries) {
    if (entry.kind != platform::EntryKind::Folder) continue;
    const CWString text = CachedVersionText(entry.name);
    VersionNumber found;
    if (text.empty() || !found.Parse(text) || !(floor < found)) continue;
    context.requiredLauncherVersion = found;
    if (GetLauncherCacheFolder(context) == context.GetStorageFolder() + entry.name) {
      candidates.push_back(found);
    }
  }
  std::sort(candidates.begin(), candidates.end(),
            [](const VersionNumber& a, const VersionNumber& b) { return b < a; });
  for (const VersionNumber& candidate : candidates) {
    context.requiredLauncherVersion = candidate;
    if (UsableCachedLauncher(context)) {
      context.cachedLauncherVersion = candidate;
      break;
    }
  }
  context.requiredLauncherVersion = required;
  return context.cachedLauncherVersion.IsEmpty();
}

}  // namespace

bool FindLatestCachedLauncher(LauncherContext& context) {
  return FindCachedAbove(context, VersionNumber());
}

bool FindCachedLauncherToRun(LauncherContext& context) {
  const VersionNumber& running = context.runningLauncherVersion;
  const VersionNumber& required = context.requiredLauncherVersion;
  // Cached versions play no part in secure launch, nor when this launcher is the one required.
  if (context.IsSecureLaunch() || (!required.IsEmpty() && !(running < required))) {
    return context.cachedLauncherVersion.IsEmpty();
  }
  return FindCachedAbove(context, required.IsEmpty() ? running : required);
}

void ReadOwnFileVersion(LauncherContext& context) {
  VersionNumber running;
  platform::FileVersion parts{};
  if (platform::ReadFileVersion(context.modulePath, parts) == 0) {
    CWString text;
    text.Format(L"%d.%d.%d.%d", parts[0], parts[1], parts[2], parts[3]);
    running.Parse(text);
  }
  context.runningLauncherVersion = running;
}

int DecideLauncherVersion(LauncherContext& context) {
  const VersionNumber& running = context.runningLauncherVersion;
  VersionNumber& required = context.requiredLauncherVersion;
  const VersionNumber& cached = context.cachedLauncherVersion;
  if (context.IsSecureLaunch()) {
    return !required.IsEmpty() && running < required ? UPDATE_REQUIRED : UPDATE_NOT_NEEDED;
  }
  if (required.IsEmpty()) {
    if (!(running < cached)) return UPDATE_NOT_NEEDED;
    required = cached;
    return UPDATE_USE_CACHED;
  }
  if (!(running < required)) {
    Log(1, L"Running qorlauncher version = %s vs required version = %s, (no update required) \n",
        running.GetText(), required.GetText());
    return UPDATE_NOT_NEEDED;
  }
  if (required < cached) {
    Log(1,
        L"Running qorlauncher version = %s vs required version = %s vs Latest cache version = "
        L"%s. (cache version will be used) \n",
        running.GetText(), required.GetText(), cached.GetText());
    required = cached;
    return UPDATE_USE_CACHED;
  }
  Log(1,
      L"Running qorlauncher version = %s vs required version = %s vs Latest cache version = %s. "
      L"(required version will be used) \n",
      running.GetText(), required.GetText(), cached.GetText());
  Log(1, L"Qorlauncher needs an update to required version = %s\n", required.GetText());
  return UPDATE_REQUIRED;
}

int HasCachedLauncherFolder(LauncherContext& context) {
  return DirectoryExists(GetLauncherCacheFolder(context)) ? 1 : 0;
}

int ReadLauncherManifest(LauncherContext& context) {
  const CWString path = LauncherManifestPath(context);
  Log(1, L"Reading launcher XML for package consistency - %s.\n", EscapeControls(path));
  RuntimeManifest& manifest = GetRuntimeManifest();
  manifest.presetLaunchName = platform::EncodeUtf8(context.launcherFileName);
  manifest.launcherMode = true;
  return manifest.Load(path);
}

int CheckLauncherPackage(LauncherContext& context, CWString& message) {
  VersionNumber& checked = CheckedVersion();
  if (!checked.IsEmpty() && SameParts(checked, context.requiredLauncherVersion)) return 0;
  GetRuntimeManifest().Reset();
  const CWString manifestPath = LauncherManifestPath(context);
  const wchar_t* failure = ReadLauncherManifest(context) != 0
                               ? L"%s is not a valid XML. Cannot perform action.\n"
                               : CheckLoaded(context, manifestPath);
  if (failure == nullptr) {
    checked = context.requiredLauncherVersion;
    return 0;
  }
  message.Format(failure, EscapeControls(manifestPath));
  checked = VersionNumber();
  return 1;
}

int ExtractLauncherPackage(LauncherContext& context) {
  const CWString packageName = EscapeControls(GetLauncherPackageName(context));
  Log(1, L"Starting extract of %s.\n", packageName);
  UnzipLauncherPackage(context);
  Log(1, L"Completed extract of %s.  Begin verification.\n", packageName);
  CWString first;
  if (CheckLauncherPackage(context, first) == 0) return 0;
  UnzipLauncherPackage(context);
  CWString second;
  if (CheckLauncherPackage(context, second) == 0) return 0;
  Log(1, L"%s", first);
  return 1;
}
