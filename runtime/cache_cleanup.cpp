// Cache cleanup: removes the cached runtimes, packages, launchers and stale client configuration
// folders that no running process uses, and never anything outside the cache folders.
#include "runtime/cache_cleanup.h"

#include <array>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "context/launcher_context.h"
#include "context/result_text.h"
#include "foundation/apath.h"
#include "foundation/control_escaping.h"
#include "foundation/folder_enumerator.h"
#include "foundation/folder_operations.h"
#include "foundation/log_write.h"
#include "foundation/progress_info.h"
#include "platform/console.h"
#include "platform/file_removal.h"
#include "platform/files.h"
#include "platform/folder_trust.h"
#include "runtime/cache_folder_check.h"
#include "runtime/cache_lists.h"
#include "runtime/cache_paths.h"
#include "runtime/own_folder.h"
#include "runtime/runtime_manifest.h"
#include "runtime/storage_lock.h"

namespace {

bool ContainsNoCase(CWString text, const wchar_t* part) {
  text.MakeLower();
  return text.find(part) != CWString::npos;
}

bool NamesRuntimeOrLauncher(const CWString& text) {
  return ContainsNoCase(text, L"qorlauncher-") || ContainsNoCase(text, L"qorc-");
}

APath FolderPath(const CWString& text) {
  APath path;
  path.SetNativeFolder(text);
  return path;
}

// `text` as a file path: its last component becomes the file name.
APath FilePath(const CWString& text) {
  APath path;
  path.SetNativeFolder(text);
  path.fileName = path.GetLastComponent();
  path.PopComponent();
  return path;
}

APath FileIn(const APath& folder, const CWString& name) {
  APath path = folder;
  path.fileName = name;
  return path;
}

// The path as the messages show it (a folder ends with "/"), control characters escaped.
CWString Shown(const APath& path) { return EscapeControls(path.GetFullPath()); }

class Cleanup {
 public:
  // `judged`: the storage and configuration folders as the folder rule judged them.
  Cleanup(LauncherContext& context, bool fromMain, const CleanupProcessSource& source,
          std::vector<std::pair<CWString, platform::FolderIdentity>> judged)
      : context_(context), fromMain_(fromMain), useCheck_(source), judged_(std::move(judged)) {
    storage_ = context.GetStorageFolder();
    config_ = context.configStorageFolder;
    lists_.secure = context.IsSecureLaunch();
    sink_.SetLogFile(g_LogWrite.path);
    sink_.SetPrefix(g_LogWrite.prefix);
  }

  void Run() {
    FolderEnumerator storageFiles;
    storageFiles.SetRootPath(storage_);
    storageFiles.maxDepth = 1;
    storageFiles.Enumerate();
    lists_.protectedList.push_back(FolderPath(storage_));
    // At depth 1 the walk lists the storage folder alone.
    const FolderEnumerationInfo storage = storageFiles.folders.empty()
                                              ? FolderEnumerationInfo()
                                              : storageFiles.folders.begin()->second;
    // In secure launch nothing of the storage folder goes, and its lock files are not ours.
    if (!lists_.secure) TakeOrSpareLocked(storage);
    if (!fromMain_) ScanManifests(storage);
    ScanLaunchers();
    if (config_.CompareNoCase(storage_.c_str()) != 0) ScanConfiguration();
    sink_.Printf(L"D and P list\n");
    for (const APath& entry : lists_.deleteList) sink_.Printf(L"dlist>>%s\n", Shown(entry));
    for (const APath& entry : lists_.protectedList) sink_.Printf(L"plist<<%s\n", Shown(entry));
    for (const APath& entry : lists_.deleteList) {
      if (!PathListContains(lists_.protectedList, entry, true)) Remove(entry);
    }
    if (FoldersUnchanged()) {
      if (!lists_.secure) RemoveOwnFolderIfEmpty(storage_);
      RemoveOwnFolderIfEmpty(config_);
    }
    ReportLeftOver();
  }

 private:
  // A line that secure launch leaves out.
  template <typename... Args>
  void Note(const wchar_t* format, const Args&... args) {
    if (!lists_.secure) sink_.Printf(format, args...);
  }

  // A launch preparing a runtime (or a launcher package) holds its lock file "<name>.lock": its
  // files stay whole, as a running client's do. A free lock is taken and held until the removal
  // is done, so no launch starts on a half-removed runtime.
  void TakeOrSpareLocked(const FolderEnumerationInfo& storage) {
    for (const FileEnumerationInfo& file : storage.fileList) {
      if (!IsLockFileName(file.name)) continue;
      const APath lock = FileIn(storage.folderPath, file.name);
      if (HoldLock(lock, false)) continue;
      const CWString name = file.name.Left(static_cast<int>(file.name.size()) - 5);
      CWString text;
      kept_.push_back(text.Format(L"A launch holds %s: what it prepares is kept.\n", Shown(lock)));
      heldElsewhere_.insert(name);
      // A launcher package's lock is named after its zip.
      lists_.Protect(FileIn(storage.folderPath, name));
      APath cache = storage.folderPath;
      cache.components.push_back(name + L"-cache");
      lists_.Protect(cache);
      if (fromMain_) ProtectRuntime(FileIn(storage.folderPath, name + L".xml"));
    }
  }

  // Takes the lock of the lock file `lock` unless this run holds it already (`create`: making a
  // missing file, which the cleanup then removes); false when another launch holds it.
  bool HoldLock(const APath& lock, bool create) {
    const CWString path = lock.GetFullPath();
    if (held_.contains(path)) return true;
    platform::FileLock taken;
    switch (TakeLockNow(path, create, taken)) {
      case LockTake::HeldElsewhere:
        return false;
      case LockTake::Taken:
        held_.emplace(path, std::move(taken));
        if (create) lists_.Mark(lock);
        return true;
      case LockTake::NoLockFile:
        return true;
    }
    return true;
  }

  // The manifest `path` and, when it loads, its package zip and cache folder stay.
  void ProtectRuntime(const APath& path) {
    lists_.Protect(path);
    RuntimeManifest& manifest = GetRuntimeManifest();
    if (!LoadRuntimeManifest(manifest, path)) return;
    lists_.Protect(FolderPath(manifest.GetCacheFolder()));
    lists_.Protect(FilePath(manifest.GetZipPath(context_)));
  }

  // Loads the runtime manifest `path`: false when it does not load or names no package here.
  bool LoadRuntimeManifest(RuntimeManifest& manifest, const APath& path) {
    if (platform::KindOf(path.GetFullPath()) != platform::EntryKind::File) return false;
    manifest.Reset();
    // A manifest without a package for this platform keeps the last package's fields.
    manifest.zipPackage.clear();
    manifest.cacheFolder.clear();
    manifest.launchExeName.clear();
    const int loaded = manifest.Load(path.GetFullPath());
    return loaded == 0 && !manifest.zipPackage.empty() && !manifest.GetZipPath(context_).empty();
  }

  void ScanManifests(const FolderEnumerationInfo& storage) {
    if (const int result = useCheck_.TakeSnapshot(); result != 0) {
      sink_.Printf(L"Process list unavailable (%d); every runtime counts as in use.\n", result);
    }
    for (const ProcessEntry& process : useCheck_.Processes()) {
      sink_.Printf(L"Found process:  %d - %s\n", process.processId, EscapeControls(process.path));
    }
    RuntimeManifest& manifest = GetRuntimeManifest();
    for (const FileEnumerationInfo& file : storage.fileList) {
      const APath path = FileIn(storage.folderPath, file.name);
      if (path.GetExtension().CompareNoCase(L"xml") != 0 ||
          ContainsNoCase(file.name, L"qorlauncher")) {
        continue;
      }
      if (!LoadRuntimeManifest(manifest, path)) {
        lists_.Mark(path);
        continue;
      }
      const CWString cacheFolder = manifest.GetCacheFolder();
      CWString exe = cacheFolder;
      exe.AddTrailingSeparator();
      exe.append(manifest.GetLaunchExeName());
      sink_.Printf(L"Look for process:  %s\n", EscapeControls(exe));
      const APath cache = FolderPath(cacheFolder);
      const APath zip = FilePath(manifest.GetZipPath(context_));
      const CWString runtime = file.name.Left(static_cast<int>(file.name.size()) - 4);
      const bool inUse = useCheck_.InUse(cacheFolder);
      if (!inUse &&
          (heldElsewhere_.contains(runtime) ||
           (!lists_.secure && !HoldLock(FileIn(storage.folderPath, runtime + L".lock"), true)))) {
        CWString text;
        kept_.push_back(text.Format(L"A launch prepares runtime %s: its files are kept.\n",
                                    EscapeControls(runtime)));
        lists_.Protect(path);
        lists_.Protect(cache);
        lists_.Protect(zip);
      } else if (inUse) {
        Note(L"Do not remove folder it is in use.\n");
        lists_.Protect(path);
        lists_.Protect(cache);
        lists_.Protect(zip);
      } else {
        Note(L"Not found in our list - mark for delete\n");
        lists_.Mark(path);
        lists_.Mark(cache);
        lists_.Mark(zip);
      }
    }
    for (const FileEnumerationInfo& file : storage.fileList) {
      const APath zip = FileIn(storage.folderPath, file.name);
      if (zip.GetExtension().CompareNoCase(L"zip") != 0 ||
          PathListContains(lists_.MarkList(), zip, false) ||
          PathListContains(lists_.protectedList, zip, false)) {
        continue;
      }
      // A launch may be fetching its manifest again beside the zip.
      if (!heldElsewhere_.empty()) {
        CWString text;
        kept_.push_back(text.Format(
            L"Zip without xml kept while a launch prepares a runtime:  %s\n", Shown(zip)));
        continue;
      }
      Note(L"Found unaccompanied zip without xml :  %s\n", Shown(zip));
      lists_.Mark(zip);
      APath cache = storage.folderPath;
      cache.components.push_back(file.name + L"-cache");
      Note(L"Delete any cache subfolder as well:  %s\n", Shown(cache));
      lists_.Mark(cache);
    }
    // A runtime's lock file; Remove keeps one that a launch holds.
    for (const FileEnumerationInfo& file : storage.fileList) {
      const APath lock = FileIn(storage.folderPath, file.name);
      if (!IsLockFileName(file.name) || PathListContains(lists_.MarkList(), lock, false)) continue;
      Note(L"Found lock file:  %s\n", Shown(lock));
      lists_.Mark(lock);
    }
  }

  void ScanLaunchers() {
    FolderEnumerator walk;
    walk.SetRootPath(storage_);
    walk.maxDepth = 2;
    walk.listEmptyFolders = 1;
    walk.Enumerate();
    for (const auto& [key, folder] : walk.folders) {
      // A launch unpacks and checks a launcher package there.
      const CWString last = folder.folderPath.GetLastComponent();
      if (last.ends_with(L"-cache") &&
          heldElsewhere_.contains(last.Left(static_cast<int>(last.size()) - 6)) &&
          !folder.folderPath.IsEqual(walk.GetRootPath())) {
        continue;
      }
      for (const FileEnumerationInfo& file : folder.fileList) {
        if (!ContainsNoCase(file.name, L"qorlauncher")) continue;
        const APath path = FileIn(folder.folderPath, file.name);
        Note(L"Found launcher folder to remove:  %s\n", Shown(path));
        if (!PathListContains(lists_.protectedList, path, true)) lists_.Mark(path, true);
      }
      if (folder.fileList.empty() && NamesRuntimeOrLauncher(folder.folderPath.GetFullPath())) {
        Note(L"Found empty folder to remove:  %s\n", Shown(folder.folderPath));
        lists_.Mark(folder.folderPath, true);
      }
    }
  }

  // A configuration file or folder: to the delete list unless a protected entry has its name.
  bool ConfigEntry(const APath& path) {
    if (PathListContains(lists_.protectedList, path, true)) {
      sink_.Printf(L"Config file to skip:  %s\n", Shown(path));
      return false;
    }
    sink_.Printf(L"Config file to remove:  %s\n", Shown(path));
    lists_.deleteList.push_back(path);
    return true;
  }

  void ScanConfiguration() {
    FolderEnumerator walk;
    walk.SetRootPath(config_);
    walk.maxDepth = 2;
    walk.listEmptyFolders = 1;
    walk.Enumerate();
    const APath root = walk.GetRootPath();
    for (const auto& [key, folder] : walk.folders) {
      if (folder.folderPath.IsEqual(root) && !folder.fileList.empty()) {
        for (const FileEnumerationInfo& file : folder.fileList) {
          const APath path = FileIn(folder.folderPath, file.name);
          if (path.GetExtension().CompareNoCase(L"xml") == 0 || NamesRuntimeOrLauncher(file.name)) {
            ConfigEntry(path);
          }
        }
        continue;
      }
      if (!NamesRuntimeOrLauncher(folder.folderPath.GetLastComponent())) continue;
      if (!ConfigEntry(folder.folderPath)) continue;
      for (const FileEnumerationInfo& file : folder.fileList) {
        ConfigEntry(FileIn(folder.folderPath, file.name));
      }
    }
  }

  // True while the storage and configuration folders are still the folders judged: a folder
  // swapped for another (a link) after the judgement loses nothing.
  bool FoldersUnchanged() {
    if (stopped_) return false;
    for (const auto& [folder, identity] : judged_) {
      if (platform::IdentityOfFolder(folder) == identity) continue;
      stopped_ = true;
      CWString text;
      leftOver_.push_back(text.Format(
          L"The cleanup stopped: %s is no longer the folder it checked; the rest stays.\n",
          EscapeControls(folder)));
      return false;
    }
    return true;
  }

  void Remove(const APath& entry) {
    if (!FoldersUnchanged()) return;
    CWString path = entry.GetFullPath();
    sink_.Printf(L"-delete:  %s\n", EscapeControls(path));
    if (path.size() > 1 && path.back() == L'/') path.pop_back();
    const std::array<CWString, 2> folders = {storage_, config_};
    switch (CheckRemovalTarget(path, folders, platform::KindOf)) {
      case RemovalTarget::Refused:
        sink_.Printf(L"Refused to remove outside the cache:  %s\n", EscapeControls(path));
        return;
      case RemovalTarget::Missing:
        return;
      case RemovalTarget::Link:
        // A link goes itself; walking it would remove what it names.
        RemoveFileOrDeleteOnReboot(path, &sink_);
        return;
      case RemovalTarget::Entry:
        break;
    }
    const platform::EntryKind kind = platform::KindOf(path);
    if (kind == platform::EntryKind::None) return;
    platform::ClearReadOnly(path);
    if (kind != platform::EntryKind::Folder) {
      // A lock file goes only while this run holds its lock: one another launch holds stays.
      platform::FileLock lock;
      if (IsLockFileName(path) && !held_.contains(path) && !TakeFreeLockFile(path, lock)) {
        sink_.Printf(L"Lock file in use by another launch, kept:  %s\n", EscapeControls(path));
        return;
      }
      if (!RemoveFileOrDeleteOnReboot(path, &sink_)) {
        CWString text;
        leftOver_.push_back(text.Format(L"File not removed:  %s\n", EscapeControls(path)));
      }
      return;
    }
    sink_.Printf(L" - folder %s\n", EscapeControls(path));
    sink_.Printf(L" - remove enumeration %s\n", EscapeControls(path));
    RemoveFolderContents(path, &sink_);
    sink_.Printf(L" - remove directory %s\n", EscapeControls(path));
    if (platform::RemoveEmptyFolder(path) == 0 ||
        platform::KindOf(path) != platform::EntryKind::Folder) {
      return;
    }
    // What stays was out of the walk's reach (a chain of folders longer than a path can be) or
    // could not be removed: named at the end rather than passed over.
    CWString text;
    leftOver_.push_back(
        text.Format(L"Folder not removed whole, what it still holds was out of reach:  %s\n",
                    EscapeControls(path)));
  }

  // Names what stays, after every removal: the launcher's own log may have gone with the cache,
  // and these lines must reach the log that remains; what could not go, standard error too.
  void ReportLeftOver() {
    for (const CWString& line : kept_) sink_.Printf(L"%s", line);
    for (const CWString& line : leftOver_) {
      sink_.Printf(L"%s", line);
      platform::WriteStderr(CAString(line));
    }
  }

  LauncherContext& context_;
  bool fromMain_;
  RuntimeUseCheck useCheck_;
  CWString storage_;
  CWString config_;
  CacheLists lists_;
  LogWriteProgressInfo sink_;
  std::vector<std::pair<CWString, platform::FolderIdentity>> judged_;
  bool stopped_ = false;
  // Names whose lock another launch holds, and the locks this run holds, by path.
  std::set<CWString> heldElsewhere_;
  std::map<CWString, platform::FileLock> held_;
  // Lines for the end: what a launch's lock kept, and what could not be removed.
  std::vector<CWString> kept_;
  std::vector<CWString> leftOver_;
};

// Why the cleanup leaves the context's folders alone, naming the folder and its setting; "" when
// it may clean them, with the folders as judged in `judged`. In secure launch nothing of the
// storage folder is removed.
CWString ForeignFolderRefusal(const LauncherContext& context,
                              std::vector<std::pair<CWString, platform::FolderIdentity>>& judged) {
  const std::vector<UserFolder> userFolders = RunningUsersFolders();
  const std::pair<CWString, const wchar_t*> folders[] = {
      {context.IsSecureLaunch() ? CWString() : context.GetStorageFolder(), L"BinaryStorageFolder"},
      {context.configStorageFolder, L"ConfigStorageFolder"},
  };
  for (const auto& [folder, setting] : folders) {
    if (folder.empty()) continue;
    CWString why = EscapeControls(CleanupFolderRefusal(ResolvedOrAsWritten(folder), userFolders));
    if (why.empty()) {
      const FolderVerdict verdict = JudgeLauncherFolder(folder, FolderUse::Clean);
      judged.emplace_back(folder, verdict.identity);
      // A folder that is not there holds nothing to remove; its identity, unknown, lets nothing
      // be removed should one appear meanwhile.
      if (verdict.code == platform::kFolderNotTrusted) {
        why = verdict.why;
      } else if (verdict.code != 0 && verdict.code != 2 && verdict.code != 3) {
        why.Format(L"it cannot be opened (error %d)", verdict.code);
      }
    }
    if (why.empty()) continue;
    CWString text;
    return text.Format(
        L"Refusing to clean the cache in %s: %s. The cleanup removes files only from a folder of "
        L"the launcher's own; set %s to one.\n",
        EscapeControls(folder), why, setting);
  }
  return {};
}

}  // namespace

int ClearCache(LauncherContext& context, bool fromMain) {
  return ClearCache(context, fromMain, SystemProcessSource());
}

int ClearCache(LauncherContext& context, bool fromMain, const CleanupProcessSource& source) {
  std::vector<std::pair<CWString, platform::FolderIdentity>> judged;
  if (const CWString refusal = ForeignFolderRefusal(context, judged); !refusal.empty()) {
    Log(1, L"%s", refusal);
    if (!fromMain) PrintResultText(2, refusal);
    return 2;
  }
  CWString heading;
  heading.Format(L"Clearing cache %s", EscapeControls(context.GetStorageFolder()));
  if (!fromMain) PrintResultText(0, heading);
  Cleanup(context, fromMain, source, std::move(judged)).Run();
  return 0;
}
