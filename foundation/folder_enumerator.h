// Folder walks: for every folder of a tree its own entry and its files, in a map keyed by the
// folder's directory text. Links are followed only as the root; below it a link to a folder is
// neither entered nor listed, and any other link is listed as a file.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "foundation/apath.h"
#include "foundation/find_listing.h"
#include "foundation/wide_string.h"

// One directory entry as a listing reported it.
class FileEnumerationInfo {
 public:
  FileEnumerationInfo() = default;
  FileEnumerationInfo(const FileEnumerationInfo&) = default;
  FileEnumerationInfo& operator=(const FileEnumerationInfo&) = default;
  virtual ~FileEnumerationInfo() = default;

  CWString GetName() const { return name; }
  // Copies attributes, times, sizes and names; sets `depth` and `filled` = 1.
  void SetFromFindData(const FindData& data, int depth);

  std::uint32_t attributes = 0;
  std::uint64_t creationTime = 0;  // 100-ns ticks since 1601
  std::uint64_t lastAccessTime = 0;
  std::uint64_t lastWriteTime = 0;
  std::uint32_t sizeHigh = 0;
  std::uint32_t sizeLow = 0;
  CWString name;
  CWString shortName;
  int depth = 0;  // level of the folder the entry was found in; the walk's root is 1
  int filled = 0;
};

// A folder's own entry (from its "." entry), its path and its files in listing order.
class FolderEnumerationInfo : public FileEnumerationInfo {
 public:
  using FileList = std::vector<FileEnumerationInfo>;
  using FilePosition = FileList::const_iterator;

  FolderEnumerationInfo() = default;
  FolderEnumerationInfo(const FolderEnumerationInfo&) = default;
  FolderEnumerationInfo& operator=(const FolderEnumerationInfo&) = default;
  ~FolderEnumerationInfo() override = default;

  int GetFileCount() const { return static_cast<int>(fileList.size()); }
  // The position given, which moves on by one.
  FilePosition NextFile(FilePosition& position) const { return position++; }

  APath folderPath;  // set for every folder the walk reaches, listed or not
  FileList fileList;
};

struct FolderWalkState {
  int result = 0;
  int depth = 0;  // level of the folder being listed
  int fileCount = 0;
  APath currentFolder;
};

class FolderEnumerator {
 public:
  FolderEnumerator() = default;
  FolderEnumerator(const FolderEnumerator&) = default;
  FolderEnumerator& operator=(const FolderEnumerator&) = default;
  virtual ~FolderEnumerator() = default;

  // Empties `folders` and reads `text` as a native folder (APath::SetNativeFolder): 0 or 87.
  int SetRootPath(const CWString& text);
  APath GetRootPath() const { return rootPath; }
  // Walks from the root with a fresh walk state (the map is kept): 87 for an invalid root, else
  // the root's listing result, 0 or 2.
  int Enumerate();
  // Lists the walk's current folder at the walk's depth, entering its subfolders first unless
  // it is at the depth limit; adds its entry when it has files or `listEmptyFolders` is set (an
  // existing key stays). 2 until one of its own listings opens, then 0.
  int EnumerateFolder(FolderWalkState& walk);

  APath rootPath;
  CWString fileMask;  // empty: "*"
  int maxDepth = 0;   // deepest level listed, the root being 1; 0 no limit
  int listEmptyFolders = 0;
  std::map<CWString, FolderEnumerationInfo> folders;  // by directory text, code-point order
  FolderWalkState walk;
};

// True when `folder` holds nothing, names no listing shows included, or cannot be listed (a
// missing folder too).
bool IsFolderEmpty(const CWString& folder);
