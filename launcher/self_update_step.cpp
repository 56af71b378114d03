// The self-update step of start-up.
#include "launcher/self_update_step.h"

#include <cwchar>

#include "context/launcher_context.h"
#include "context/program_end.h"
#include "context/result_text.h"
#include "foundation/launch_and_wait.h"
#include "foundation/log_write.h"
#include "foundation/system_properties.h"
#include "platform/console.h"
#include "platform/edition.h"
#include "platform/files.h"
#include "runtime/cache_cleanup.h"
#include "runtime/launcher_package.h"
#include "runtime/launcher_update.h"
#include "runtime/storage_lock.h"
#include "session/cached_launcher_run.h"
#include "session/launcher_package_download.h"

namespace {

// The 32-bit edition hands the run to its 64-bit twin when it lies beside it.
std::optional<int> GoOnOrHandOver(LauncherContext& context, int argc, wchar_t** argv,
                                  const SelfUpdateOps& ops) {
  if (platform::GetEdition() != platform::Edition::Compat32) return std::nullopt;
  const CWString value = ops.running32On64();
  Log(1, L"%s\n", value);
  if (value.empty() || std::wcstol(value.c_str(), nullptr, 10) <= 0) return std::nullopt;
  const CWString twin = TwinPath(context.modulePath);
  if (!ops.twinExists(twin)) return std::nullopt;
  const int status = ops.launchTwin(twin, BuildTwinCommandLine(argc, argv));
  context.EndRun();
  LogTrailer();
  return status;
}

int EndAfterUpdate(LauncherContext& context, int code, const SelfUpdateOps& ops) {
  if (context.action == ACTION_CLEANUP) ops.clearCache(context, true);
  context.EndRun();
  LogTrailer();
  return code;
}

// Checks the cached package of the required version and runs it.
std::optional<int> RunCached(LauncherContext& context, const SelfUpdateOps& ops) {
  CWString message;
  if (ops.checkLauncherPackage(context, message) != 0) {
    CWString text;
    ReportFailure(text.Format(L"Cache launch failure %s.\n", message));
    return EndAfterUpdate(context, 13, ops);
  }
  const int status = ops.runCachedLauncher(context);
  if (status >= 0) return EndAfterUpdate(context, status, ops);
  return std::nullopt;
}

// Makes sure the required version's package is unpacked and valid, downloading it for a link;
// false when the run goes on with this launcher. The lock is released before the package runs,
// so other launches wait only while it is checked or obtained.
bool ObtainPackage(LauncherContext& context, int decision, const SelfUpdateOps& ops) {
  const platform::FileLock lock =
      ops.lockLauncherPackage ? ops.lockLauncherPackage(context) : platform::FileLock();
  const bool haveFolder = decision != UPDATE_REQUIRED || ops.hasCachedLauncherFolder(context) != 0;
  if (haveFolder) {
    CWString message;
    if (ops.checkLauncherPackage(context, message) == 0) return true;
    Log(1, L"Cached version of XML is invalid - schedule for fresh download.\n");
  }
  if (!context.launchRequested) {
    Log(1, L"SKIPPING DOWNLOAD but need it.\n");
    return false;
  }
  // A failed download ends the run inside the download.
  ops.downloadLauncherPackage(context, true);
  if (ops.extractLauncherPackage(context) > 0) {
    Log(1, L"DOWNLOAD failed - during extract.\n");
    return false;
  }
  return true;
}

}  // namespace

SelfUpdateOps DefaultSelfUpdateOps() {
  SelfUpdateOps ops;
  ops.findLatestCachedLauncher = FindCachedLauncherToRun;
  ops.readOwnFileVersion = ReadOwnFileVersion;
  ops.decideLauncherVersion = DecideLauncherVersion;
  ops.hasCachedLauncherFolder = HasCachedLauncherFolder;
  ops.checkLauncherPackage = CheckLauncherPackage;
  ops.downloadLauncherPackage = DownloadLauncherPackage;
  ops.extractLauncherPackage = ExtractLauncherPackage;
  ops.lockLauncherPackage = [](LauncherContext& context) {
    return LockStorageEntry(context, GetLauncherPackageName(context));
  };
  ops.runCachedLauncher = RunCachedLauncher;
  ops.clearCache = [](LauncherContext& context, bool fromMain) { ClearCache(context, fromMain); };
  ops.running32On64 = [] {
    CWString value;
    g_SystemProperties.GetValue(L"OS::Running32biton64Bit", value);
    return value;
  };
  ops.twinExists = [](const CWString& path) { return platform::IsRegularFile(path); };
  // The twin runs in the current folder; its exit status, or the start's error code.
  ops.launchTwin = [](const CWString& program, const CWString& commandLine) {
    LaunchAndWait launch;
    launch.SetApplication(program.c_str());
    launch.SetArguments(commandLine.c_str());
    launch.SetWait(1, 0);
    const int result = launch.Run();
    // A twin that ran said why it failed; one that never started cannot.
    if (launch.GetCreateResult() == 0) ReportStartFailure(program, result);
    return result;
  };
  return ops;
}

CWString TwinPath(const CWString& modulePath) {
  const int slash = modulePath.ReverseFind(L'/');
  return modulePath.Left(slash + 1) + L"qorlauncherl64";
}

CWString BuildTwinCommandLine(int argc, wchar_t** argv) {
  CWString line = L"--";
  line.append(QuoteArgument(argc > 1 && argv[1] != nullptr ? argv[1] : L""));
  for (int i = 2; i < argc; ++i) {
    line.append(L" ").append(QuoteArgument(argv[i] == nullptr ? L"" : argv[i]));
  }
  return line;
}

std::optional<int> RunSelfUpdateStep(LauncherContext& context, int argc, wchar_t** argv,
                                     const SelfUpdateOps& ops) {
  // The own version first: only a cached launcher newer than this one is worth checking.
  ops.readOwnFileVersion(context);
  ops.findLatestCachedLauncher(context);
  const int decision = ops.decideLauncherVersion(context);
  if (decision > 0) return GoOnOrHandOver(context, argc, argv, ops);

  if (context.IsSecureLaunch()) {
    CWString message;
    message.Format(L"Velantis Launcher version %s is required.\n\n",
                   context.requiredLauncherVersion.GetText());
    Log(1, L"%s", message);
    CAString shown;
    shown.Format("\n%s\n", message);
    platform::WriteStderr(shown);
    context.EndRun();
    LogTrailer();
    return 2;
  }

  if (!ObtainPackage(context, decision, ops)) return GoOnOrHandOver(context, argc, argv, ops);
  return RunCached(context, ops);
}
