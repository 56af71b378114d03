// A set of the user's processes to close and start again as they were: the stand-in for a
// restart service, driven through six operations.
//
// Processes are named by pid and start ticks (ProcessRecord::startTicks), so a pid taken over
// by a new process is never mistaken for the one added.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace platform {

// Marks "no set" wherever a handle is kept; OpenRestartSet never gives it.
constexpr std::uint32_t kNoRestartSet = 0xFFFFFFFF;

// One running process of a set, as ListRestartSet reports it.
struct RestartSetEntry {
  int processId = 0;
  std::uint64_t startTicks = 0;
  std::wstring executable;  // "" when unreadable
};

// Opens an empty set: 0 with `handle` and `key` (32 hex digits).
int OpenRestartSet(std::uint32_t& handle, std::wstring& key);

// Forgets the set (its processes are left as they are): 0, or 6 for an unknown handle.
int CloseRestartSet(std::uint32_t handle);

// Adds the process when it still runs as that identity (`startTicks` 0: pid only) under the
// caller's real uid: 0 (also when already added); 2 gone or its pid reused; 5 another user's;
// 6 an unknown handle. Nothing is added on failure.
int AddToRestartSet(std::uint32_t handle, int pid, std::uint64_t startTicks);

// `needed` := how many added processes still run. When they fit in `entries`: 0, `count` :=
// needed, the first `count` entries filled and `reasons` := 0. Otherwise 234 with `count`,
// `entries` and `reasons` untouched. 6 for an unknown handle.
int ListRestartSet(std::uint32_t handle, std::uint32_t& needed, std::span<RestartSetEntry> entries,
                   std::uint32_t& count, std::uint32_t& reasons);

// Asks the set's root processes (those whose parent is not in the set) to end with SIGTERM,
// after recording each root's executable, arguments, folder and environment (a root that
// cannot be recorded is not asked), then waits up to `boundMs` until no added process runs.
// Never kills hard, whatever `force` says: a browser ended that way loses its user's work.
// 0 when all have ended, 351 when some still run, 6 for an unknown handle.
int ShutdownRestartSet(std::uint32_t handle, bool force, int boundMs = 10000);

// Starts each recorded root that has ended again, detached, with its recorded executable,
// arguments, environment and folder, then forgets the records. 0; 352 when a start failed;
// 6 for an unknown handle.
int RestartRestartSet(std::uint32_t handle);

}  // namespace platform
