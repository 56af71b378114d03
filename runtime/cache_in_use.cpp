// The in-use test of cached runtimes over a process source.
#include "runtime/cache_in_use.h"

#include "platform/process_list.h"
#include "platform/resolved_path.h"
#include "runtime/cache_paths.h"

CleanupProcessSource SystemProcessSource() {
  CleanupProcessSource source;
  source.snapshot = SnapshotProcesses;
  // Narrows the process id to the int the platform call takes.
  source.filesInUse = [](std::uint32_t processId, std::vector<std::wstring>& out) {
    return platform::ListFilesInUse(static_cast<int>(processId), out);
  };
  source.resolve = platform::ResolvedPath;
  return source;
}

int RuntimeUseCheck::TakeSnapshot() {
  // A retaken snapshot must not reuse file lists read for an earlier one, where the same id may
  // name another process.
  files_.clear();
  const int result = source_.snapshot(processes_);
  failed_ = result != 0;
  // With `failed_` set, InUse answers true without looking at the emptied list.
  if (failed_) processes_.clear();
  return result;
}

const std::vector<std::wstring>& RuntimeUseCheck::FilesOf(const ProcessEntry& process) {
  // `added` is true only at the first question about an id; later questions get the stored list,
  // even an empty one.
  const auto [found, added] = files_.try_emplace(process.processId);
  // A process that cannot be read (gone, or another user's) keeps an empty list.
  if (added && source_.filesInUse(process.processId, found->second) != 0) found->second.clear();
  return found->second;
}

bool RuntimeUseCheck::InUse(const CWString& cacheFolder) {
  if (failed_) return true;
  std::vector<std::wstring> folders = {cacheFolder};
  // Processes may report resolved paths while `cacheFolder` passes through a link: with
  // "/home/u/.cache/r" resolving to "/data/r", an executable "/data/r/bin" matches the second
  // entry.
  const std::wstring resolved = source_.resolve(cacheFolder);
  if (!resolved.empty()) folders.push_back(resolved);
  const auto within = [&folders](std::wstring_view path) {
    for (const std::wstring& folder : folders) {
      if (PathWithin(path, folder, NameCase::Ignored)) return true;
    }
    return false;
  };
  for (const ProcessEntry& process : processes_) {
    // The executable is tested first, and the first hit returns, so files are read only for
    // processes reached before a match.
    if (within(process.path)) return true;
    for (const std::wstring& file : FilesOf(process)) {
      if (within(file)) return true;
    }
  }
  return false;
}
