// The cache cleanup's lists of paths: what is protected, what is to be removed, and what secure
// launch sets aside instead of removing.
#pragma once

#include <vector>

#include "foundation/apath.h"

// With `byName` false: an entry equal to `path` (APath::IsEqual, case ignored). With `byName`
// true: for a path with a file name, an entry with exactly that file name; for a folder path, an
// entry without file name whose last folder name is exactly the path's; a path with neither
// matches nothing.
bool PathListContains(const std::vector<APath>& list, const APath& path, bool byName);

struct CacheLists {
  // The list marking adds to: the delete list, or in secure launch the discard list.
  std::vector<APath>& MarkList() { return secure ? discardList : deleteList; }

  // Adds `path` to MarkList unless it holds an equal path or, with `byName`, one of that name.
  void Mark(const APath& path, bool byName = false);

  // Adds `path` to the protected list unless it holds an equal path.
  void Protect(const APath& path);

  bool secure = false;
  std::vector<APath> protectedList;
  std::vector<APath> deleteList;
  std::vector<APath> discardList;  // filled as the delete list would be, never acted on
};
