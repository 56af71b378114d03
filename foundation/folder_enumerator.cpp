// Folder walks in two passes per folder: subfolders entered first, then the folder's files.
#include "foundation/folder_enumerator.h"

#include "platform/folder_listing.h"

namespace {

bool IsOwnEntry(const FindData& data) { return data.name == L"."; }

}  // namespace

void FileEnumerationInfo::SetFromFindData(const FindData& data, int atDepth) {
  attributes = data.attributes;
  creationTime = data.creationTime;
  lastAccessTime = data.lastAccessTime;
  lastWriteTime = data.lastWriteTime;
  sizeHigh = data.sizeHigh;
  sizeLow = data.sizeLow;
  name = data.name;
  shortName = data.shortName;
  depth = atDepth;
  filled = 1;
}

int FolderEnumerator::SetRootPath(const CWString& text) {
  // Only here is the map emptied; Enumerate alone keeps earlier results.
  folders.clear();
  return rootPath.SetNativeFolder(text);
}

int FolderEnumerator::Enumerate() {
  // The root is depth 1; currentFolder grows and shrinks as the recursion enters and leaves
  // subfolders.
  walk = FolderWalkState();
  walk.depth = 1;
  walk.currentFolder = rootPath;
  walk.result = walk.currentFolder.IsValid() ? EnumerateFolder(walk) : 87;
  return walk.result;
}

int FolderEnumerator::EnumerateFolder(FolderWalkState& state) {
  // With maxDepth 2 the root, at depth 1, enters its subfolders, which list their files at depth 2
  // but enter nothing.
  const bool atLimit = maxDepth != 0 && state.depth >= maxDepth;
  // Only the root may be reached through a link; every folder below is opened without one.
  const bool noFollow = state.depth > 1;
  const CWString directory = state.currentFolder.GetDirectory();
  FolderEnumerationInfo info;
  info.folderPath = state.currentFolder;
  int result = 2;
  std::vector<FindData> found;

  // The first pass lists everything, ignoring the mask, so subfolders are entered whether or not
  // their names match; links to folders carry 0x400 and are skipped.
  if (!atLimit && FindFolderEntries(directory, L"*", noFollow, found) == 0) {
    result = 0;
    for (const FindData& entry : found) {
      if (IsOwnEntry(entry)) {
        info.SetFromFindData(entry, state.depth);
      } else if ((entry.attributes & kAttributeDirectory) != 0 &&
                 (entry.attributes & kAttributeReparsePoint) == 0) {
        state.currentFolder.components.push_back(entry.name);
        ++state.depth;
        // The subfolder's result is ignored, so it never changes this folder's result.
        EnumerateFolder(state);
        --state.depth;
        state.currentFolder.PopComponent();
      }
    }
  }

  const CWString mask = fileMask.empty() ? CWString(L"*") : fileMask;
  if (FindFolderEntries(directory, mask, noFollow, found) == 0) {
    result = 0;
    // At the limit a mask may hide ".": the first file then fetches the own entry apart.
    bool ownEntrySought = fileMask.empty() || !atLimit;
    for (const FindData& entry : found) {
      if (IsOwnEntry(entry)) {
        info.SetFromFindData(entry, state.depth);
        continue;
      }
      // Folders, links to folders included, never become files; real subfolders were handled by
      // the first pass.
      if ((entry.attributes & kAttributeDirectory) != 0) continue;
      if (!ownEntrySought && info.filled == 0) {
        ownEntrySought = true;
        std::vector<FindData> own;
        // The "?" mask matches "." and the own record is pushed first, so front() is that record
        // when the listing opens.
        if (FindFolderEntries(directory, L"?", noFollow, own) == 0 && IsOwnEntry(own.front())) {
          info.SetFromFindData(own.front(), state.depth);
        }
      }
      FileEnumerationInfo& file = info.fileList.emplace_back();
      file.SetFromFindData(entry, state.depth);
      // Counts files across the whole walk, not per folder.
      ++state.fileCount;
    }
  }

  if (!info.fileList.empty() || listEmptyFolders != 0) {
    // try_emplace leaves an existing key and its entry untouched.
    folders.try_emplace(directory, std::move(info));
  }
  return result;
}

bool IsFolderEmpty(const CWString& folder) {
  platform::FolderListing listing;
  // A listing that fails counts as empty; names the listing left out count as content.
  if (platform::ListFolder(folder, false, listing) != 0) return true;
  return listing.entries.empty() && listing.leftOut == 0;
}
