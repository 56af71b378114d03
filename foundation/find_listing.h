// Folder listings shaped as the find calls give them: "." for the folder's own record, entries
// whose names match a mask, and attribute bits for what each entry is.
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/wide_string.h"

inline constexpr std::uint32_t kAttributeReadOnly = 0x1;
inline constexpr std::uint32_t kAttributeDirectory = 0x10;
inline constexpr std::uint32_t kAttributeNormal = 0x80;
inline constexpr std::uint32_t kAttributeReparsePoint = 0x400;

// One listed entry. A folder has 0x10; a link 0x400, with 0x10 when its target is a folder (a
// junction), else it counts as a file; 0x1 marks an entry without owner write (links never);
// 0x80 an entry with no other bit. Times are 100-ns ticks since 1601; no short names.
struct FindData {
  std::uint32_t attributes = 0;
  std::uint64_t creationTime = 0;
  std::uint64_t lastAccessTime = 0;
  std::uint64_t lastWriteTime = 0;
  std::uint32_t sizeHigh = 0;
  std::uint32_t sizeLow = 0;
  CWString name;
  CWString shortName;
};

// Whether `name` matches `mask`, ignoring case: "*" any run, "?" one character, "*.*" as "*".
bool MatchesFileMask(const CWString& name, const CWString& mask);

// The entries of `folder` whose names match `mask`, "." (the folder's own record) first, then by
// name; ".." and names a listing leaves out never appear. `noFollow` refuses a link at the
// folder's own name. 0; 2 when nothing matches; else the listing's code (2, 3, 5, 267).
int FindFolderEntries(const CWString& folder, const CWString& mask, bool noFollow,
                      std::vector<FindData>& found);
