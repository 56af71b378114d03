// What a run does once start-up is done: a maintenance switch, a launch link or an -action
// command line, and the action runner that performs the chosen action.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "foundation/version_number.h"
#include "foundation/wide_string.h"
#include "platform/file_lock.h"

class LauncherContext;

// Every operation of another area that Dispatch and RunAction reach, in three groups, so a test
// fakes only the group it drives. launcher/dispatch_bindings.cpp binds the real ones.

// Console, log and end of run: what routing and actions both use. Log lines arrive as
// finished text.
struct ConsoleOps {
  std::function<void(int level, const CWString& text)> log;
  std::function<void(std::string_view utf8)> writeStdout;
  std::function<void(std::string_view utf8)> writeStderr;
  // The usage text, for a refused command line to show after its reason.
  std::function<std::string()> usageText;
  std::function<void(LauncherContext&)> endRun;
  std::function<void()> logTrailer;
  // Ends the process in the program; a fake may unwind instead.
  std::function<void(int code)> exitWithCode;
};

// Routing: the maintenance switches, the link and the command line up to the launch request.
struct RoutingOps {
  std::function<int()> registerBrowsers;
  std::function<int(bool enable)> setVerboseLogging;
  std::function<void()> saveAndClearHttpEnvironment;
  std::function<bool(LauncherContext&, const CWString& link)> initFromUrl;
  std::function<int(LauncherContext&, int argc, wchar_t** argv)> parseCommandLine;
  std::function<int(LauncherContext&)> promptUserCredentials;
  std::function<int(LauncherContext&)> promptProxyCredentials;
  std::function<int(const void* instance, bool proxyMode)> showCredentialsDialog;
  std::function<int(LauncherContext&)> requestLaunch;
};

// Actions: what RunAction performs.
struct ActionOps {
  std::function<void(LauncherContext&)> startSession;
  // 0 cleaned, else the run's exit code (a folder the cleanup refuses).
  std::function<int(LauncherContext&, bool fromMain)> clearCache;
  std::function<int(LauncherContext&, CWString* answer)> getServerLauncherVersion;
  std::function<bool(LauncherContext&)> findLatestCachedLauncher;
  std::function<void(LauncherContext&, VersionNumber)> setRequiredLauncherVersion;
  std::function<int(LauncherContext&, CWString& message)> checkLauncherPackage;
  std::function<CWString()> manifestCacheFolder;
  std::function<CWString()> manifestLaunchExeName;
  std::function<CWString(const LauncherContext&)> getLauncherPackageName;
  std::function<CWString(LauncherContext&, const CWString& fileName)> buildLauncherPackageUrl;
  std::function<int(LauncherContext&, bool exitOnFailure)> downloadLauncherPackage;
  std::function<int(LauncherContext&)> extractLauncherPackage;
  // Holds the required launcher version's storage lock while it is obtained (optional).
  std::function<platform::FileLock(LauncherContext&)> lockLauncherPackage;
  std::function<int(LauncherContext&, bool fromLaunch)> selectNode;
  std::function<int(LauncherContext&, bool fromLaunch)> selectNodeGroup;
  std::function<int(LauncherContext&)> showJoinList;
  std::function<int(LauncherContext&)> showResumeList;
  std::function<int(LauncherContext&, CWString& message)> createShortcutAction;
  std::function<int(const CWString& manifestPath, CWString& message)> loadAndValidateRuntimeXml;
  std::function<int(LauncherContext&, CWString& message)> secureExtract;
  std::function<int(CWString& message)> validateRuntimeZipAndFiles;
};

// The whole table Dispatch takes: it routes with `routing` and runs the action with `actions`.
struct DispatchOps {
  ConsoleOps console;
  RoutingOps routing;
  ActionOps actions;
};

ConsoleOps DefaultConsoleOps();
RoutingOps DefaultRoutingOps();
ActionOps DefaultActionOps();
DispatchOps DefaultDispatchOps();

// Handles -register, -startverboselogging and -stopverboselogging (not inside a link), a
// qor12:// or qorsr12:// link, or a command line; always ends with EndRun and the log
// trailer. Returns the exit code: the switch's result, 0 after the action, 87 for a refused
// link, a command-line error or a launch request that leaves nothing to start, 2 for
// credentials not given. May drop an empty first argument from `argv`.
int Dispatch(int argc, wchar_t** argv, LauncherContext& context);
int Dispatch(int argc, wchar_t** argv, LauncherContext& context, const DispatchOps& ops);

// Performs the context's action; the branches that end the process call EndRun and
// ExitWithCode, the others return.
void RunAction(LauncherContext& context);
void RunAction(LauncherContext& context, const ConsoleOps& console, const ActionOps& actions);
