// The running processes and the files each one holds, read from a /proc tree.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// One process as /proc shows it.
struct ProcessRecord {
  int pid = 0;
  int parentPid = 0;
  std::uint64_t startTicks = 0;  // clock ticks after boot; with the pid, the process's identity
  std::int64_t realUid = -1;     // -1 when the status file could not be read
  std::wstring executable;       // the exe link's target without " (deleted)"; "" unreadable
  std::wstring name;             // comm: at most 15 bytes, may hold blanks and ")"
};

// Replaces `out` with one record per numeric entry of `procRoot` (tests pass a fixture tree);
// a process that ends while being read is left out. 0, or the errno table's code when
// `procRoot` cannot be listed (`out` then empty).
int ListProcesses(std::vector<ProcessRecord>& out, std::wstring_view procRoot = L"/proc");

// Replaces `out` with the process's working folder and each distinct file its memory maps,
// " (deleted)" removed, in the order first seen. 0; 2 when the process is gone; 5 when its
// files cannot be read (another user's process); `out` empty on failure.
int ListFilesInUse(int pid, std::vector<std::wstring>& out, std::wstring_view procRoot = L"/proc");

}  // namespace platform
