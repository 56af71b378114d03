// A snapshot of the running processes and the search for processes by executable name.
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/wide_string.h"

// One running process.
struct ProcessEntry {
  CWString path;                // the executable's full path, or only its name when unreadable
  std::uint32_t processId = 0;  // with startTime, the process's identity
  std::uint64_t startTime = 0;  // start ticks after boot; 0 when unreadable
};

// Replaces `out` with the running processes: 0, or the error code when no list could be read
// (`out` then empty).
int SnapshotProcesses(std::vector<ProcessEntry>& out);

// Appends to `out` (not emptied first) a copy of each entry of `snapshot` whose executable is
// `name`: the file name of a full path, or else the whole path text, equal ignoring case
// (classic locale).
void AppendProcessesByExeName(const std::vector<ProcessEntry>& snapshot, const CWString& name,
                              std::vector<ProcessEntry>& out);

// AppendProcessesByExeName over a fresh snapshot (a failed one matches nothing); 0.
int FindProcessesByExeName(std::vector<ProcessEntry>& out, const CWString& name);
