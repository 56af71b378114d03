// Removal of walked files and emptied folders. Every failing code is taken before a report is
// written, since writing to the sink may change the thread's last error.
#include "foundation/folder_operations.h"

#include "foundation/control_escaping.h"
#include "foundation/unique_temp_name.h"
#include "platform/environment.h"
#include "platform/file_removal.h"
#include "platform/files.h"
#include "platform/known_folders.h"
#include "platform/last_error.h"

namespace {

void Report(ProgressInfo* progress, const CWString& text) {
  if (progress != nullptr) progress->Write(text);
}

// %TEMP%, unless that is not an existing absolute folder; then the known temporary folder.
APath TemporaryFolder() {
  const CWString expanded(platform::ExpandEnvironmentText(L"%TEMP%"));
  APath folder;
  if (folder.SetNativeFolder(expanded) == 0 &&
      platform::PathKind(expanded) == platform::PathType::Directory) {
    return folder;
  }
  // When the known temporary folder has no value either, "/tmp" is used.
  folder.SetNativeFolder(CWString(
      platform::KnownFolder(platform::KnownFolderId::Temp).value_or(std::wstring(L"/tmp"))));
  return folder;
}

// `folder` lies below `stop` (names compared as APath::IsEqual does).
bool IsBelow(const APath& folder, const APath& stop) {
  // Strictly below: with stop "/a/b", "/a/b/c" qualifies while "/a/b" and "/a/bx/c" do not.
  if (folder.rooted != stop.rooted || folder.components.size() <= stop.components.size()) {
    return false;
  }
  for (size_t i = 0; i < stop.components.size(); ++i) {
    if (folder.components[i].CompareNoCase(stop.components[i].c_str()) != 0) return false;
  }
  return true;
}

}  // namespace

FO_Copy_or_MoveFolderEnumerationToDestination::FO_Copy_or_MoveFolderEnumerationToDestination(
    const CWString& source, const CWString& destination, FolderOperationFlags flags,
    ProgressInfo* sink)
    : sourceText(source), destinationText(destination), operationFlags(flags), progress(sink) {
  // Parse results are not checked; an unparsable destination leaves an empty path, for which
  // RemoveFolderFiles does nothing.
  sourcePath.SetNativeFolder(sourceText);
  destinationPath.SetNativeFolder(destinationText);
}

void FO_RemoveFolderEnumeration::RemoveFolderFiles(const FolderMapEntry& entry) {
  if (!destinationPath.IsValid()) return;
  const APath& reference = basePath.IsValid() ? basePath : sourcePath;
  APath folder = entry.second.folderPath;
  // A folder entry without a valid path is read again from its map key, the directory text.
  if (!folder.IsValid() && folder.SetNativeFolder(entry.first) != 0) return;

  APath target = folder;
  // A reference without folder names leaves every file at its walked place.
  if (!reference.components.empty()) {
    if (!folder.IsEqual(reference) && !IsBelow(folder, reference)) return;
    // The folders after the reference folder's, placed below the destination.
    target = destinationPath;
    // Reference "/src/a", folder "/src/a/b/c" and destination "/dst" give the target "/dst/b/c".
    for (size_t i = reference.components.size(); i < folder.components.size(); ++i) {
      target.components.push_back(folder.components[i]);
    }
    // The reference folder itself is never queued, only folders below it, in the map's order.
    if ((operationFlags & kFolderOpRemoveFiles) != 0 && !folder.IsEqual(reference)) {
      foldersToRemove.push_back(entry.first);
    }
  }

  const CWString directory = target.GetDirectory();
  for (const FileEnumerationInfo& file : entry.second.fileList) {
    const CWString path = directory + file.name;
    // The path is announced before the attempt; the outcome is appended to the same line.
    Report(progress, EscapeControls(path) + L".");
    int code = 0;
    if ((operationFlags & kFolderOpRemoveFiles) != 0) {
      if ((operationFlags & kFolderOpClearReadOnly) != 0 &&
          (file.attributes & kAttributeReadOnly) != 0) {
        platform::ClearReadOnly(path);
      }
      if (!RemoveFileOrDeleteOnReboot(path, progress)) code = platform::LastError();
    } else {
      // The upper 16 flag bits hold the restart flags; without kRemoveAtRestart the file is not
      // touched and the code is 87.
      const unsigned restartFlags = static_cast<unsigned>(operationFlags) >> 16;
      code = (restartFlags & kRemoveAtRestart) != 0 ? platform::ScheduleRemovalAtRestart(path) : 87;
      platform::SetLastError(code);
    }
    if (progress == nullptr) continue;
    if (code == 0) {
      progress->WriteLine(L" (Success).");
    } else {
      progress->WriteLine(L" (Failed).");
      progress->WriteLastError(code);
    }
  }
}

bool FO_RemoveFolderEnumeration::RemoveFolder(const CWString& text) {
  APath folder;
  if (folder.SetNativeFolder(text) != 0) return false;
  // The climb stops at the source folder's parent: with source "/a/b", removing "/a/b/c/d" then
  // tries "/a/b/c" and "/a/b", but never "/a".
  APath stop = sourcePath;
  stop.PopComponent();
  if (folder.IsEqual(stop) || !IsBelow(folder, stop)) return false;
  const CWString directory = folder.GetDirectory();
  if (!IsFolderEmpty(directory)) return false;
  if ((operationFlags & kFolderOpClearReadOnly) != 0) platform::ClearReadOnly(directory);
  const int code = platform::RemoveEmptyFolder(directory);
  if (code == 0) {
    APath parent = folder;
    parent.PopComponent();
    // Each removal tries the parent next, so folders emptied by it go too; the parent's result is
    // not used.
    RemoveFolder(parent.GetDirectory());
    return true;
  }
  // Already gone counts as removed, without climbing further.
  if (code == 2 || code == 3) return true;
  if (progress != nullptr) {
    progress->Printf(L"Directory '%s' could not be removed. Skipping removal. ",
                     EscapeControls(directory));
    progress->WriteLastError(code);
  }
  platform::SetLastError(code);
  return false;
}

bool RemoveFileOrDeleteOnReboot(const CWString& path, ProgressInfo* progress) {
  const int code = platform::RemoveFile(path);
  if (code == 0) return true;
  // A missing entry counts as removed, with the last error cleared.
  if (code == 2 || code == 3) {
    platform::SetLastError(0);
    return true;
  }
  const CWString shown = EscapeControls(path);
  // Only codes 32 and 5 try the move to the temporary folder; any other failure is warned about
  // and returned.
  if (code != 32 && code != 5) {
    Report(progress, L"Warning: Could not remove " + shown + L".\r\n ");
    platform::SetLastError(code);
    return false;
  }
  // The name after the last "/", or the whole text when there is none, since npos + 1 is 0.
  CWString moved = path.substr(path.rfind(L'/') + 1);
  // MakeUniqueTempName rewrites `moved` against the temporary folder; the result is the rename
  // target below.
  MakeUniqueTempName(TemporaryFolder(), moved);
  Report(progress, L"File is in use. Try to move to temp file " + EscapeControls(moved) + L". ");
  if (platform::RenameNoReplace(path, moved) == 0) {
    Report(progress, L" Success.  Mark temp file for deletion on reboot.\r\n ");
    const int scheduled = platform::ScheduleRemovalAtRestart(moved);
    platform::SetLastError(scheduled);
    return scheduled == 0;
  }
  // Nothing is deleted at the temporary name: a refused rename leaves no partial copy there,
  // and whatever is there belongs to someone else.
  Report(progress, L" Failed. Mark original file for deletion on reboot.\r\n ");
  // The file stays in the cache: not a success, whether or not the record takes it.
  if (platform::ScheduleRemovalAtRestart(path) == 0) {
    Report(progress, L"It stays where it is, recorded in " +
                         EscapeControls(CWString(platform::RemovalRecordPath())) +
                         L" for removal by hand.\r\n ");
  } else {
    Report(progress, L"It stays where it is, and could not be recorded.\r\n ");
  }
  // The original failure code, not the scheduling result, is left as the last error.
  platform::SetLastError(code);
  return false;
}

void RemoveFolderContents(const CWString& path, ProgressInfo* progress) {
  FolderEnumerator walk;
  walk.SetRootPath(path);
  // Empty subfolders need map entries too, so that they get queued and removed.
  walk.listEmptyFolders = 1;
  walk.Enumerate();
  // With sourcePath as the reference and equal to the destination, each target is the walked
  // folder itself.
  FO_RemoveFolderEnumeration operation(path, path, kFolderOpRemoveFiles | kFolderOpClearReadOnly,
                                       progress);
  // Map order puts "/a/" before "/a/b/", so a parent is queued first and fails while its child
  // remains; the child's removal then climbs and takes it.
  for (const auto& entry : walk.folders) operation.RemoveFolderFiles(entry);
  for (const CWString& folder : operation.foldersToRemove) operation.RemoveFolder(folder);
}

void RemoveFolderTree(const CWString& path, ProgressInfo* progress) {
  // A missing path is left alone; a folder is emptied, then removed, results ignored; any other
  // kind, a link included, is removed as one entry.
  switch (platform::KindOf(path)) {
    case platform::EntryKind::None:
      return;
    case platform::EntryKind::Folder:
      RemoveFolderContents(path, progress);
      platform::ClearReadOnly(path);
      platform::RemoveEmptyFolder(path);
      return;
    default:
      RemoveFileOrDeleteOnReboot(path, progress);
      return;
  }
}
