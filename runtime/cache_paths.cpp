// Whole-component path tests for the cache cleanup.
#include "runtime/cache_paths.h"

#include "foundation/contained_path.h"

// Empty pieces are skipped: "/a//b/" gives {"a","b"}, and "/" gives none.
std::vector<std::wstring_view> PathComponents(std::wstring_view path) {
  std::vector<std::wstring_view> parts;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find(L'/', start);
    if (end == std::wstring_view::npos) end = path.size();
    if (end > start) parts.push_back(path.substr(start, end - start));
    // When `end` is the size, `start` passes it and the loop ends after the last piece.
    start = end + 1;
  }
  return parts;
}

bool PathWithin(std::wstring_view path, std::wstring_view folder, NameCase nameCase) {
  // Both paths must be absolute, so a relative path is never inside anything.
  if (folder.empty() || folder.front() != L'/' || path.empty() || path.front() != L'/') {
    return false;
  }
  const std::vector<std::wstring_view> inner = PathComponents(path);
  const std::vector<std::wstring_view> outer = PathComponents(folder);
  // A folder with more components cannot contain the path.
  if (outer.size() > inner.size()) return false;
  for (std::size_t i = 0; i < outer.size(); ++i) {
    // Exact compares code units; Ignored uses CompareNoCase.
    const bool same =
        nameCase == NameCase::Exact
            ? inner[i] == outer[i]
            : CWString(std::wstring(inner[i])).CompareNoCase(std::wstring(outer[i]).c_str()) == 0;
    if (!same) return false;
  }
  return true;
}

namespace {

// The components of `entry` after those of `folder` when the entry lies strictly below it.
bool StrictlyBelow(std::wstring_view entry, std::wstring_view folder,
                   std::vector<std::wstring_view>& rest) {
  // Callers pass a non-empty entry; CheckRemovalTarget drops empty ones first.
  if (folder.empty() || folder.front() != L'/' || entry.front() != L'/') return false;
  const std::vector<std::wstring_view> inner = PathComponents(entry);
  const std::vector<std::wstring_view> outer = PathComponents(folder);
  // An equal component count fails, so a folder is never a target of its own removal.
  if (inner.size() <= outer.size()) return false;
  for (std::size_t i = 0; i < outer.size(); ++i) {
    if (inner[i] != outer[i]) return false;
  }
  rest.assign(inner.begin() + static_cast<std::ptrdiff_t>(outer.size()), inner.end());
  return true;
}

}  // namespace

RemovalTarget CheckRemovalTarget(std::wstring_view entry, std::span<const CWString> folders,
                                 const EntryKindOf& kindOf) {
  // Only one trailing "/" is dropped.
  if (!entry.empty() && entry.back() == L'/') entry.remove_suffix(1);
  if (entry.empty()) return RemovalTarget::Refused;
  for (const CWString& folder : folders) {
    std::vector<std::wstring_view> rest;
    if (!StrictlyBelow(entry, folder, rest)) continue;
    std::wstring relative;
    for (const std::wstring_view part : rest) {
      if (!relative.empty()) relative.push_back(L'/');
      relative.append(part);
    }
    // A rest that the contained-path rule rejects makes this folder no match, and the next folder
    // is tried.
    if (!MakeContainedRelativePath(relative)) continue;
    std::wstring path = folder;
    // The folder's own trailing "/" goes before components are appended.
    if (path.back() == L'/') path.pop_back();
    platform::EntryKind kind = platform::EntryKind::Folder;
    // Every component but the last is checked, stopping at the first that is not a folder: for
    // folder "/s" and entry "/s/a/b/c" it checks "/s/a", then "/s/a/b".
    for (std::size_t i = 0; i + 1 < rest.size() && kind == platform::EntryKind::Folder; ++i) {
      path.push_back(L'/');
      path.append(rest[i]);
      kind = kindOf(path);
    }
    if (kind == platform::EntryKind::None) return RemovalTarget::Missing;
    // A link or file on the way means the entry is not reached through real folders under this
    // folder; another folder may still match, else it is Refused.
    if (kind != platform::EntryKind::Folder) continue;
    path.push_back(L'/');
    path.append(rest.back());
    // The entry's own kind is read without following a link at its end, so a link yields Link and
    // only the link may go.
    switch (kindOf(path)) {
      case platform::EntryKind::None:
        return RemovalTarget::Missing;
      case platform::EntryKind::Link:
        return RemovalTarget::Link;
      default:
        return RemovalTarget::Entry;
    }
  }
  return RemovalTarget::Refused;
}
