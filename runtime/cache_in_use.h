// Which cached runtimes a running process uses: its executable, its working folder or a file it
// maps lies in the runtime's cache folder. Linux lets open files be deleted, so a runtime is
// spared as a whole, not file by file.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/process_snapshot.h"
#include "foundation/wide_string.h"

// Where the processes and their files come from (tests pass fakes).
struct CleanupProcessSource {
  // Replaces the list with the running processes: 0, or the error code.
  std::function<int(std::vector<ProcessEntry>&)> snapshot;
  // A process's working folder and mapped files: 0, or the error code.
  std::function<int(std::uint32_t processId, std::vector<std::wstring>&)> filesInUse;
  // A folder with its links resolved; "" when it cannot be.
  std::function<std::wstring(std::wstring_view)> resolve;
};

// The running system's processes, files in use and resolved paths.
CleanupProcessSource SystemProcessSource();

class RuntimeUseCheck {
 public:
  explicit RuntimeUseCheck(CleanupProcessSource source) : source_(std::move(source)) {}

  // Takes the snapshot: 0, or the error code, after which every runtime counts as in use.
  int TakeSnapshot();
  const std::vector<ProcessEntry>& Processes() const { return processes_; }

  // True when a process's executable, working folder or mapped file is `cacheFolder` or lies
  // below it, as written or resolved (whole components, case ignored); always true after a
  // failed snapshot. Each process's files are read once, at the first question.
  bool InUse(const CWString& cacheFolder);

 private:
  const std::vector<std::wstring>& FilesOf(const ProcessEntry& process);

  CleanupProcessSource source_;
  std::vector<ProcessEntry> processes_;
  std::map<std::uint32_t, std::vector<std::wstring>> files_;
  bool failed_ = false;
};
