// Process start and wait over the platform's child processes.
#include "foundation/launch_and_wait.h"

#include "platform/child_process.h"
#include "platform/process.h"

namespace {

constexpr int kBoundedTimeouts = 501;
constexpr int kBoundedStepMs = 10;

}  // namespace

void LaunchAndWait::SetApplication(const wchar_t* text) { application = CWString(text); }

void LaunchAndWait::SetArguments(const wchar_t* text) { arguments = CWString(text); }

void LaunchAndWait::SetWorkingDirectory(const wchar_t* text) { workingDirectory = CWString(text); }

void LaunchAndWait::SetWait(int withoutLimit, int value) {
  // A non-zero `withoutLimit` overrides `value`, so SetWait(1, 0) waits without limit rather than
  // not at all.
  waitMode = withoutLimit != 0 ? kWaitWithoutLimit : value;
}

CWString LaunchAndWait::BuildCommandLine() const {
  CWString line;
  // The arguments follow one blank even when they are empty, which leaves a trailing blank.
  if (quoteApplication != 0 || application.Find(L' ') >= 0) {
    line.append(L"\"").append(application).append(L"\"");
  } else {
    line.append(application);
  }
  line.append(L" ").append(arguments);
  return line;
}

int LaunchAndWait::Run() {
  // Filled in place, so later calls to Run and GetWorkingDirectory-style readers of the field see
  // the current folder.
  if (workingDirectory.empty()) workingDirectory = platform::CurrentFolder();
  const platform::StartMode mode =
      waitMode == kNoWait ? platform::StartMode::Detached : platform::StartMode::Attached;
  platform::ChildProcess child;
  const int started = platform::StartProcess(application, arguments, workingDirectory, mode, child);
  // createResult is the opposite sense of `started`: 1 after a start that succeeded, 0 after a
  // failed start. A non-zero Run result with createResult 1 therefore came from the wait.
  createResult = started == 0 ? 1 : 0;
  if (started != 0) return started;
  if (waitMode == kNoWait) return 0;
  int exitCode = 0;
  const int waited =
      waitMode == kWaitWithoutLimit
          ? platform::WaitForExit(child, exitCode)
          : platform::WaitForExitBounded(child, kBoundedTimeouts, kBoundedStepMs, exitCode);
  // A wait that returned 0 yields the child's exit code; any other wait result is passed back as
  // the error.
  return waited == 0 ? exitCode : waited;
}
