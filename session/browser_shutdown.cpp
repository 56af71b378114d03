// The browser shutdown switch and the restart session over RestartOps.
#include "session/browser_shutdown.h"

#include <array>
#include <utility>

#include "foundation/control_escaping.h"
#include "foundation/log_write.h"
#include "foundation/system_properties.h"

namespace {

constexpr int kFunctionFailed = 1627;
constexpr int kProcedureNotFound = 127;
// Load binds the table only when all six operations are set, so later calls invoke them without
// checking each one.
constexpr std::size_t kListRoom = 10;
const wchar_t kSwitchName[] = L"RMShutdownBrowsers";

bool Complete(const RestartOps& ops) {
  return ops.startSession && ops.endSession && ops.registerResources && ops.getList &&
         ops.shutdown && ops.restart;
}

}  // namespace

bool ShouldShutdownBrowsers() {
  // A property matching the name in any case decides on its own; ARG_1 is consulted only when no
  // such property exists.
  if (g_SystemProperties.HasValueNoCase(kSwitchName)) {
    // When only a differently cased name has a value, the exact name has none and the answer is
    // false.
    if (!g_SystemProperties.HasValue(kSwitchName)) return false;
    int isZero = 0;
    // The call's own return code is ignored; isZero keeps 0, and so the answer false, unless the
    // call sets it.
    g_SystemProperties.GetIsZero(kSwitchName, isZero);
    return isZero != 0;
  }
  CWString argument;
  g_SystemProperties.GetValue(L"ARG_1", argument, true);
  return argument.CompareNoCase(kSwitchName) == 0;
}

RestartOps PlatformRestartOps() {
  RestartOps ops;
  ops.startSession = platform::OpenRestartSet;
  ops.endSession = platform::CloseRestartSet;
  ops.registerResources = [](std::uint32_t handle, std::uint32_t processId,
                             std::uint64_t startTime) {
    return platform::AddToRestartSet(handle, static_cast<int>(processId), startTime);
  };
  ops.getList = platform::ListRestartSet;
  ops.shutdown = [](std::uint32_t handle, bool force) {
    return platform::ShutdownRestartSet(handle, force);
  };
  ops.restart = platform::RestartRestartSet;
  return ops;
}

RestartManagerSession::RestartManagerSession() : source_(PlatformRestartOps()) {}

RestartManagerSession::RestartManagerSession(RestartOps table) : source_(std::move(table)) {}

int RestartManagerSession::Load() {
  // A second Load keeps the bound operations; otherwise the state is cleared first, so a failed
  // Load leaves no operations and no session handle.
  if (loaded) return 0;
  sessionKey.clear();
  ops = RestartOps();
  sessionHandle = platform::kNoRestartSet;
  if (!Complete(source_)) {
    lastResult = kProcedureNotFound;
    return kProcedureNotFound;
  }
  ops = source_;
  loaded = true;
  return 0;
}

int RestartManagerSession::ShutdownProcesses(const CWString& name) {
  if (!loaded) return kFunctionFailed;
  FindProcessesByExeName(processes, name);
  // With no matching process nothing is opened and the previous lastResult is returned, which is 0
  // right after a successful Load.
  if (processes.empty()) return lastResult;

  sessionHandle = 0;
  lastResult = ops.startSession(sessionHandle, sessionKey);
  if (lastResult == 0) {
    for (const ProcessEntry& entry : processes) {
      // Only the last registration's code survives in lastResult; a failed registration does not
      // stop the loop.
      lastResult = ops.registerResources(sessionHandle, entry.processId, entry.startTime);
      Log(10, L" RmRegisterResource %s [pid %d] = %d\n", EscapeControls(entry.path),
          entry.processId, lastResult);
    }
    std::array<platform::RestartSetEntry, kListRoom> entries;
    std::uint32_t needed = 0;
    std::uint32_t count = kListRoom;
    // A list call that leaves the reasons alone counts as one that needs a reboot.
    std::uint32_t reasons = 0xFFFFFFFF;
    lastResult = ops.getList(sessionHandle, needed, entries, count, reasons);
    // getList's return code is not checked; the decision rests on reasons alone.
    if (reasons == 0) {
      Log(1, L"Shutting down chrome browser for restart\n");
      // The session stays open so RestartAndEnd can restart the same processes.
      lastResult = ops.shutdown(sessionHandle, true);
      return lastResult;
    }
  }
  // Setting the handle to none makes RestartAndEnd skip the restart and end steps for this
  // attempt.
  sessionHandle = platform::kNoRestartSet;
  lastResult = kFunctionFailed;
  return kFunctionFailed;
}

void RestartManagerSession::RestartAndEnd() {
  if (loaded) {
    if (sessionHandle != platform::kNoRestartSet) {
      lastResult = ops.restart(sessionHandle);
      Log(1, L"Restarting chrome browser (%d)\n", lastResult);
      lastResult = ops.endSession(sessionHandle);
      sessionHandle = platform::kNoRestartSet;
    }
    loaded = false;
  }
  sessionHandle = platform::kNoRestartSet;
  ops = RestartOps();
}
