// Cache cleanup: removes the cached runtimes, packages, launchers and stale client configuration
// folders that no running process uses, and never anything outside the cache folders.
#include "runtime/cache_cleanup.h"

#include <array>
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
#include "platform/file_removal.h"
#include "platform/files.h"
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
  Cleanup(LauncherContext& context, bool fromMain, const CleanupProcessSource& source)
      : context_(context), fromMain_(fromMain), useCheck_(source) {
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
    if (!fromMain_) {
      ScanManifests(storageFiles.folders.empty() ? FolderEnumerationInfo()
                                                 : storageFiles.folders.begin()->second);
    }
    ScanLaunchers();
    if (config_.CompareNoCase(storage_.c_str()) != 0) ScanConfiguration();
    sink_.Printf(L"D and P list\n");
    for (const APath& entry : lists_.deleteList) sink_.Printf(L"dlist>>%s\n", Shown(entry));
    for (const APath& entry : lists_.protectedList) sink_.Printf(L"plist<<%s\n", Shown(entry));
    for (const APath& entry : lists_.deleteList) {
      if (!PathListContains(lists_.protectedList, entry, true)) Remove(entry);
    }
    if (!lists_.secure) RemoveOwnFolderIfEmpty(storage_);
    RemoveOwnFolderIfEmpty(config_);
  }

 private:
  // A line that secure launch leaves out.
  template <typename... Args>
  void Note(const wchar_t* format, const Args&... args) {
    if (!lists_.secure) sink_.Printf(format, args...);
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
      manifest.Reset();
      // A manifest without a package for this platform keeps the last package's fields.
      manifest.zipPackage.clear();
      manifest.cacheFolder.clear();
      manifest.launchExeName.clear();
      const int loaded = manifest.Load(path.GetFullPath());
      if (loaded != 0 || manifest.zipPackage.empty() || manifest.GetZipPath(context_).empty()) {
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
      if (useCheck_.InUse(cacheFolder)) {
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

  void Remove(const APath& entry) {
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
      if (IsLockFileName(path) && !TakeFreeLockFile(path, lock)) {
        sink_.Printf(L"Lock file in use by another launch, kept:  %s\n", EscapeControls(path));
        return;
      }
      RemoveFileOrDeleteOnReboot(path, &sink_);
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
    // could not be removed: the log names the folder rather than pass over it.
    sink_.Printf(L"Folder not removed whole, what it still holds was out of reach:  %s\n",
                 EscapeControls(path));
  }

  LauncherContext& context_;
  bool fromMain_;
  RuntimeUseCheck useCheck_;
  CWString storage_;
  CWString config_;
  CacheLists lists_;
  LogWriteProgressInfo sink_;
};

// Why the cleanup leaves the context's folders alone, naming the folder and its setting; "" when
// it may clean them. In secure launch nothing of the storage folder is removed.
CWString ForeignFolderRefusal(const LauncherContext& context) {
  const std::vector<UserFolder> userFolders = RunningUsersFolders();
  const std::pair<CWString, const wchar_t*> folders[] = {
      {context.IsSecureLaunch() ? CWString() : context.GetStorageFolder(), L"BinaryStorageFolder"},
      {context.configStorageFolder, L"ConfigStorageFolder"},
  };
  for (const auto& [folder, setting] : folders) {
    if (folder.empty()) continue;
    CWString why = CleanupFolderRefusal(ResolvedOrAsWritten(folder), userFolders);
    if (why.empty() && !IsOwnFolder(folder)) {
      why = CWString(L"it is not marked as the launcher's own (no ") + kOwnFolderMarker +
            L" file in it)";
    }
    if (why.empty()) continue;
    CWString text;
    return text.Format(
        L"Refusing to clean the cache in %s: %s. The cleanup removes files only from a folder of "
        L"the launcher's own; set %s to one.\n",
        EscapeControls(folder), EscapeControls(why), setting);
  }
  return {};
}

}  // namespace

int ClearCache(LauncherContext& context, bool fromMain) {
  return ClearCache(context, fromMain, SystemProcessSource());
}

int ClearCache(LauncherContext& context, bool fromMain, const CleanupProcessSource& source) {
  if (const CWString refusal = ForeignFolderRefusal(context); !refusal.empty()) {
    Log(1, L"%s", refusal);
    if (!fromMain) PrintResultText(2, refusal);
    return 2;
  }
  CWString heading;
  heading.Format(L"Clearing cache %s", EscapeControls(context.GetStorageFolder()));
  if (!fromMain) PrintResultText(0, heading);
  Cleanup(context, fromMain, source).Run();
  return 0;
}
