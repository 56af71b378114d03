// Closing a running browser before its preference files are edited and starting it again
// afterwards, through a restart set (platform/restart_set.h) driven by six operations.
//
// Only the browser registration uses this, and only when ShouldShutdownBrowsers is true,
// which no start-up step makes it: the machinery is complete but switched off.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "foundation/process_snapshot.h"
#include "foundation/wide_string.h"
#include "platform/restart_set.h"

// Whether the browser steps close and restart the browser, from g_SystemProperties: the first
// property named "RMShutdownBrowsers" ignoring case, when its value is not empty, decides (the
// exact name's value read as a number is 0, a non-number included; false when the exact name
// has no value); otherwise "ARG_1" equal to "RMShutdownBrowsers" ignoring case.
bool ShouldShutdownBrowsers();

// The six operations of a restart service, in the order the session uses them. Each returns
// 0 or an error code; the handle is the session's.
struct RestartOps {
  // Opens a session: its handle and key.
  std::function<int(std::uint32_t& handle, std::wstring& key)> startSession;
  std::function<int(std::uint32_t handle)> endSession;
  // Adds one process, named by id and start time.
  std::function<int(std::uint32_t handle, std::uint32_t processId, std::uint64_t startTime)>
      registerResources;
  // `needed`: the processes affected; `count`: those written to `entries`; `reasons`: 0 when
  // nothing stands in the way of closing them.
  std::function<int(std::uint32_t handle, std::uint32_t& needed,
                    std::span<platform::RestartSetEntry> entries, std::uint32_t& count,
                    std::uint32_t& reasons)>
      getList;
  std::function<int(std::uint32_t handle, bool force)> shutdown;
  std::function<int(std::uint32_t handle)> restart;
};

// The platform restart set as RestartOps.
RestartOps PlatformRestartOps();

// One browser step's use of a restart service: load, close the processes of one executable,
// then restart them and end. The destructor frees the process list only; RestartAndEnd ends
// the session and unloads.
class RestartManagerSession {
 public:
  // Load binds the platform restart set.
  RestartManagerSession();
  // Load binds `table` instead (tests).
  explicit RestartManagerSession(RestartOps table);

  // 0 when the operations are bound (also when already loaded); else 127 when one is missing,
  // also kept as lastResult, with the operations cleared.
  int Load();

  // Not loaded: 1627. Adds the processes of executable `name` to processes; none: lastResult.
  // Otherwise opens a session, registers each one (logged at level 10), asks for the list
  // (room for 10) and, when it reports no reasons, shuts them down by force and returns that
  // result with the session left open; else sessionHandle := -1 and 1627.
  int ShutdownProcesses(const CWString& name);

  // Loaded: with a session open, restarts (logged), ends it; then unloads. Always leaves
  // sessionHandle -1 and the operations cleared.
  void RestartAndEnd();

  bool loaded = false;
  std::uint32_t sessionHandle = platform::kNoRestartSet;
  int lastResult = 0;
  std::wstring sessionKey;
  RestartOps ops;
  std::vector<ProcessEntry> processes;

 private:
  RestartOps source_;
};
