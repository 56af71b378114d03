// Removal of what a folder walk found: every file (a file in use moved aside and recorded for
// removal) and every folder that has become empty, each step reported to a progress sink.
#pragma once

#include <map>
#include <utility>
#include <vector>

#include "foundation/apath.h"
#include "foundation/folder_enumerator.h"
#include "foundation/progress_info.h"
#include "foundation/wide_string.h"

// Bits of an operation: 0x4 removes each file (RemoveFileOrDeleteOnReboot) and queues each walked
// folder below the reference folder; 0x20 clears read-only before removing. Without 0x4, bits
// 16 to 31 are restart-removal flags: 0x4 among them records each file for removal
// (ScheduleRemovalAtRestart); any other value fails each file with 87.
using FolderOperationFlags = int;
inline constexpr FolderOperationFlags kFolderOpRemoveFiles = 0x4;
inline constexpr FolderOperationFlags kFolderOpClearReadOnly = 0x20;
inline constexpr int kRemoveAtRestart = 0x4;

// One entry of FolderEnumerator::folders.
using FolderMapEntry = std::map<CWString, FolderEnumerationInfo>::value_type;

class FO_Copy_or_MoveFolderEnumerationToDestination {
 public:
  // Both texts are read as native folders (APath::SetNativeFolder); `progress` is not owned and
  // may be null, then nothing is reported.
  FO_Copy_or_MoveFolderEnumerationToDestination(const CWString& source, const CWString& destination,
                                                FolderOperationFlags flags, ProgressInfo* progress);
  FO_Copy_or_MoveFolderEnumerationToDestination(
      const FO_Copy_or_MoveFolderEnumerationToDestination&) = default;
  FO_Copy_or_MoveFolderEnumerationToDestination& operator=(
      const FO_Copy_or_MoveFolderEnumerationToDestination&) = default;
  virtual ~FO_Copy_or_MoveFolderEnumerationToDestination() = default;

  CWString sourceText;
  CWString destinationText;
  FolderOperationFlags operationFlags = 0;
  ProgressInfo* progress = nullptr;
  std::vector<CWString> foldersToRemove;  // in the order queued
  APath sourcePath;
  APath destinationPath;
};

// Use: walk with listEmptyFolders set; RemoveFolderFiles for every map entry in map order; then
// RemoveFolder for every queued folder in order.
class FO_RemoveFolderEnumeration : public FO_Copy_or_MoveFolderEnumerationToDestination {
 public:
  using FO_Copy_or_MoveFolderEnumerationToDestination::
      FO_Copy_or_MoveFolderEnumerationToDestination;
  FO_RemoveFolderEnumeration(const FO_RemoveFolderEnumeration&) = default;
  FO_RemoveFolderEnumeration& operator=(const FO_RemoveFolderEnumeration&) = default;
  ~FO_RemoveFolderEnumeration() override = default;

  // Removes (or records) each file of the entry in its folder below the destination, reporting
  // "<path>." then " (Success)." or " (Failed)." and the error; with 0x4 queues the entry's
  // folder unless it is the reference folder. An entry outside the reference folder, or any
  // entry while the destination is not a valid path, is left alone.
  void RemoveFolderFiles(const FolderMapEntry& entry);
  // Removes the folder when empty, then its parents while they become empty, up to and
  // including the walked folder, never its parent nor anything outside it. True when removed
  // or already gone; false when not empty or outside (silently), or when refused (reported,
  // the code left as the last error).
  bool RemoveFolder(const CWString& folder);

  APath basePath;  // the reference folder when valid, else the source
};

// Removes the file. A file already gone counts as removed (last error 0). Refused with 32 or 5,
// it is moved into the temporary folder under a MakeUniqueTempName name (never replacing
// anything) and the moved file, or the original when the move fails, is recorded with
// ScheduleRemovalAtRestart; true when recording succeeded. Any other failure is reported as a
// warning and gives false. The last error is the failing code.
bool RemoveFileOrDeleteOnReboot(const CWString& path, ProgressInfo* progress);

// Removes everything below the folder `path` (a walk with empty folders listed, then
// FO_RemoveFolderEnumeration removing files and emptied folders, read-only ones too; links
// below it go themselves, never followed), reporting to `progress` (may be null). `path` must
// be a folder, not a link: the walk would follow a link at the root.
void RemoveFolderContents(const CWString& path, ProgressInfo* progress);

// Removes `path` with everything below it: a folder as RemoveFolderContents, then the folder
// itself; a file or link (never followed) alone. What cannot be removed stays.
void RemoveFolderTree(const CWString& path, ProgressInfo* progress);
