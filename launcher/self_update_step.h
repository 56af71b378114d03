// Start-up's self-update step: decide which launcher version runs, run a cached one in this
// one's place, and the 32-bit edition's hand-over to its 64-bit twin.
#pragma once

#include <functional>
#include <optional>
#include <string_view>

#include "foundation/argument_quoting.h"
#include "foundation/wide_string.h"
#include "platform/file_lock.h"

class LauncherContext;

// The operations the step calls; DefaultSelfUpdateOps() binds the real ones, tests fakes.
struct SelfUpdateOps {
  std::function<bool(LauncherContext&)> findLatestCachedLauncher;
  std::function<void(LauncherContext&)> readOwnFileVersion;
  std::function<int(LauncherContext&)> decideLauncherVersion;
  std::function<int(LauncherContext&)> hasCachedLauncherFolder;
  std::function<int(LauncherContext&, CWString&)> checkLauncherPackage;
  std::function<int(LauncherContext&, bool)> downloadLauncherPackage;
  std::function<int(LauncherContext&)> extractLauncherPackage;
  // Holds the required launcher version's storage lock while it is checked and obtained
  // (optional).
  std::function<platform::FileLock(LauncherContext&)> lockLauncherPackage;
  std::function<int(LauncherContext&)> runCachedLauncher;
  std::function<void(LauncherContext&, bool)> clearCache;
  // The OS::Running32biton64Bit property ("" when absent).
  std::function<CWString()> running32On64;
  std::function<bool(const CWString&)> twinExists;
  // Starts the twin with the command line, waits without limit, returns its exit status.
  std::function<int(const CWString& program, const CWString& commandLine)> launchTwin;
};

SelfUpdateOps DefaultSelfUpdateOps();

// The twin's path: "qorlauncherl64" in the folder of `modulePath`.
CWString TwinPath(const CWString& modulePath);

// "--" joined to the first argument, then each further argument after a blank; each quoted
// so that the C-runtime command-line split gives it back exactly.
CWString BuildTwinCommandLine(int argc, wchar_t** argv);

// Runs the step; the exit code when the run ends here, nothing when this launcher goes on.
std::optional<int> RunSelfUpdateStep(LauncherContext& context, int argc, wchar_t** argv,
                                     const SelfUpdateOps& ops);
