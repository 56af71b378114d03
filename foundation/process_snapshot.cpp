// The process snapshot from the platform's process list, and matching by executable name.
#include "foundation/process_snapshot.h"

#include "foundation/apath.h"
#include "platform/process_list.h"

int SnapshotProcesses(std::vector<ProcessEntry>& out) {
  out.clear();
  std::vector<platform::ProcessRecord> records;
  // The list's error code is returned unchanged, and `out`, cleared above, stays empty.
  if (const int result = platform::ListProcesses(records); result != 0) return result;
  for (const platform::ProcessRecord& record : records) {
    ProcessEntry entry;
    // A record without a readable executable path falls back to its bare name, which
    // AppendProcessesByExeName then compares as a whole.
    entry.path = CWString(record.executable.empty() ? record.name : record.executable);
    entry.processId = static_cast<std::uint32_t>(record.pid);
    entry.startTime = record.startTicks;
    out.push_back(std::move(entry));
  }
  return 0;
}

void AppendProcessesByExeName(const std::vector<ProcessEntry>& snapshot, const CWString& name,
                              std::vector<ProcessEntry>& out) {
  for (const ProcessEntry& entry : snapshot) {
    // A bare executable name is no full path; its whole text is the name.
    APath path;
    // Only text beginning with '/' that also parses as a valid path counts as full; anything else,
    // parse failures included, is compared by its entire text.
    const bool full = !entry.path.empty() && entry.path.front() == L'/' &&
                      path.Parse(entry.path.c_str(), true) == 0 && path.IsValid();
    const CWString& fileName = full ? path.fileName : entry.path;
    if (fileName.CompareNoCase(name.c_str()) == 0) out.push_back(entry);
  }
}

int FindProcessesByExeName(std::vector<ProcessEntry>& out, const CWString& name) {
  std::vector<ProcessEntry> snapshot;
  // The snapshot's result is dropped: a failed snapshot is empty, so nothing is appended and 0 is
  // returned all the same.
  SnapshotProcesses(snapshot);
  AppendProcessesByExeName(snapshot, name, out);
  return 0;
}
