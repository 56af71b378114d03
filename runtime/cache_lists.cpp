// Path lists of the cache cleanup and the marking rules.
#include "runtime/cache_lists.h"

bool PathListContains(const std::vector<APath>& list, const APath& path, bool byName) {
  if (!byName) {
    for (const APath& entry : list) {
      if (entry.IsEqual(path)) return true;
    }
    return false;
  }
  // A file path matches on the file name alone, whatever folder the entry has.
  if (!path.fileName.empty()) {
    for (const APath& entry : list) {
      if (entry.fileName == path.fileName) return true;
    }
    return false;
  }
  const CWString folder = path.GetLastComponent();
  // A folder path without a last folder name matches nothing.
  if (folder.empty()) return false;
  for (const APath& entry : list) {
    // Only entries without a file name count, so a file named like the folder does not match.
    if (entry.fileName.empty() && entry.GetLastComponent() == folder) return true;
  }
  return false;
}

void CacheLists::Mark(const APath& path, bool byName) {
  std::vector<APath>& list = MarkList();
  // Exact equality is always checked, and names only with `byName`; in secure launch this works on
  // the discard list.
  if (PathListContains(list, path, false) || (byName && PathListContains(list, path, true))) {
    return;
  }
  list.push_back(path);
}

void CacheLists::Protect(const APath& path) {
  if (!PathListContains(protectedList, path, false)) protectedList.push_back(path);
}
