// Find-shaped listings over platform::ListFolder.
#include "foundation/find_listing.h"

#include <locale>

#include "platform/folder_listing.h"

namespace {

// Case folding by the classic locale, so matching does not depend on the process's global locale.
wchar_t Lower(wchar_t c) { return std::tolower(c, std::locale::classic()); }

// Read-only is set only for entries that are not links and lack owner write, and 0x80 only when no
// bit was set: a writable file gives 0x80, a folder without owner write 0x11.
std::uint32_t Attributes(const platform::FolderEntry& entry) {
  std::uint32_t attributes = 0;
  if (entry.kind == platform::EntryKind::Folder) attributes |= kAttributeDirectory;
  if (entry.kind == platform::EntryKind::Link) {
    attributes |= kAttributeReparsePoint;
    if (entry.linkToFolder) attributes |= kAttributeDirectory;
  } else if (!entry.ownerWrite) {
    attributes |= kAttributeReadOnly;
  }
  return attributes == 0 ? kAttributeNormal : attributes;
}

FindData FromEntry(const platform::FolderEntry& entry) {
  FindData data;
  data.attributes = Attributes(entry);
  data.creationTime = entry.creationTime;
  data.lastAccessTime = entry.lastAccessTime;
  data.lastWriteTime = entry.lastWriteTime;
  // The 64-bit size is split into halves: 0x140000000 bytes give sizeHigh 1 and sizeLow
  // 0x40000000.
  data.sizeHigh = static_cast<std::uint32_t>(entry.size >> 32);
  data.sizeLow = static_cast<std::uint32_t>(entry.size & 0xFFFFFFFFu);
  data.name = entry.name;
  return data;
}

}  // namespace

bool MatchesFileMask(const CWString& name, const CWString& mask) {
  const CWString& pattern = mask == L"*.*" ? CWString(L"*") : mask;
  // Greedy match with one back-track point: the last "*" seen and where its run ended.
  size_t n = 0, p = 0, star = CWString::npos, resume = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == L'*') {
      star = p++;
      resume = n;
    } else if (p < pattern.size() && (pattern[p] == L'?' || Lower(pattern[p]) == Lower(name[n]))) {
      ++p;
      ++n;
    } else if (star != CWString::npos) {
      // No match here: retry with the last "*" swallowing one more name character; for "ab.txt"
      // against "*.t?t" the "*" grows to "ab" before "." matches and the rest follows.
      p = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == L'*') ++p;
  return p == pattern.size();
}

int FindFolderEntries(const CWString& folder, const CWString& mask, bool noFollow,
                      std::vector<FindData>& found) {
  found.clear();
  platform::FolderListing listing;
  if (const int error = platform::ListFolder(folder, noFollow, listing); error != 0) return error;
  // The folder's own record is offered as "." only when the mask matches that name: "*" and "?"
  // do, "*.txt" does not.
  if (MatchesFileMask(L".", mask)) found.push_back(FromEntry(listing.self));
  for (const platform::FolderEntry& entry : listing.entries) {
    if (entry.kind != platform::EntryKind::None && MatchesFileMask(entry.name, mask)) {
      found.push_back(FromEntry(entry));
    }
  }
  // A listing that opened but matched nothing also gives 2.
  return found.empty() ? 2 : 0;
}
