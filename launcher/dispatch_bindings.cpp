// Binds the real operations of the other areas into the tables Dispatch and RunAction take.
#include "context/launcher_context.h"
#include "context/program_end.h"
#include "foundation/log_write.h"
#include "launcher/command_line_parse.h"
#include "launcher/dispatch.h"
#include "launcher/usage_text.h"
#include "launcher/verbose_logging.h"
#include "link/http_environment.h"
#include "link/platforms.h"
#include "platform/console.h"
#include "platform/edition.h"
#include "runtime/cache_cleanup.h"
#include "runtime/launcher_package.h"
#include "runtime/launcher_program.h"
#include "runtime/launcher_update.h"
#include "runtime/package_extraction.h"
#include "runtime/runtime_manifest.h"
#include "runtime/storage_lock.h"
#include "server/rest_endpoints.h"
#include "server/server_launcher_version.h"
#include "session/browser_registration.h"
#include "session/chooser_lists.h"
#include "session/launch_request.h"
#include "session/launcher_package_download.h"
#include "session/session_start.h"
#include "session/shortcuts.h"
#include "ui/console_prompts.h"
#include "ui/credentials_dialog.h"

// EndWith in the dispatcher calls endRun and then exitWithCode, so an action that ends the process
// still closes the run first.
ConsoleOps DefaultConsoleOps() {
  ConsoleOps ops;
  // The text goes in as a "%s" argument, not as the format, so a '%' in a finished line is printed
  // as it stands.
  ops.log = [](int level, const CWString& text) { Log(level, L"%s", text); };
  ops.writeStdout = platform::WriteStdout;
  ops.writeStderr = platform::WriteStderr;
  ops.usageText = GetUsageText;
  ops.endRun = [](LauncherContext& context) { context.EndRun(); };
  ops.logTrailer = LogTrailer;
  ops.exitWithCode = ExitWithCode;
  return ops;
}

// The bound functions are used in the order Dispatch calls them: a switch, or saving the HTTP
// environment, then a link or the command-line parse.
RoutingOps DefaultRoutingOps() {
  RoutingOps ops;
  ops.registerBrowsers = [] { return RegisterBrowsers(); };
  ops.setVerboseLogging = SetVerboseLogging;
  ops.saveAndClearHttpEnvironment = SaveAndClearHttpEnvironment;
  // A lambda is needed because std::function cannot hold the context's member function directly;
  // the link's refusal is left in context.linkRefusal.
  ops.initFromUrl = [](LauncherContext& context, const CWString& link) {
    return context.InitFromUrl(link);
  };
  // The LaunchParamError codes returned here are what DispatchCommandLine switches on: ERROR_NONE,
  // the two credential codes, or anything else as refused.
  ops.parseCommandLine = ParseCommandLine;
  ops.promptUserCredentials = PromptUserCredentials;
  ops.promptProxyCredentials = PromptProxyCredentials;
  // This dialog is used instead of the console prompts when the context is not in command-line
  // mode; its second argument selects proxy mode.
  ops.showCredentialsDialog = ShowCredentialsDialog;
  ops.requestLaunch = [](LauncherContext& context) { return RequestLaunch(context); };
  return ops;
}

// Each entry is called only from the RunAction branch for its action.
ActionOps DefaultActionOps() {
  ActionOps ops;
  ops.startSession = StartSession;
  // Returns 0 when cleaned; otherwise RunAction ends the run with the returned value as its exit
  // code.
  ops.clearCache = [](LauncherContext& context, bool fromMain) {
    return ClearCache(context, fromMain);
  };
  ops.getServerLauncherVersion = GetServerLauncherVersion;
  ops.findLatestCachedLauncher = FindLatestCachedLauncher;
  ops.setRequiredLauncherVersion = SetRequiredLauncherVersion;
  ops.checkLauncherPackage = CheckLauncherPackage;
  // The manifest is read on each call, after checkLauncherPackage has loaded the cached version's
  // manifest.
  ops.manifestCacheFolder = [] { return GetRuntimeManifest().GetCacheFolder(); };
  // The program the cached launcher run would start, for this edition.
  ops.manifestLaunchExeName = [] {
    const CWString name = GetRuntimeManifest().GetLaunchExeName();
    return platform::GetEdition() == platform::Edition::Compat32 ? Compat32LauncherName(name)
                                                                 : name;
  };
  ops.getLauncherPackageName = GetLauncherPackageName;
  ops.buildLauncherPackageUrl = BuildLauncherPackageUrl;
  ops.downloadLauncherPackage = DownloadLauncherPackage;
  ops.extractLauncherPackage = ExtractLauncherPackage;
  // The package name depends on the required version, so setRequiredLauncherVersion must run
  // before this lock is taken.
  ops.lockLauncherPackage = [](LauncherContext& context) {
    return LockStorageEntry(context, GetLauncherPackageName(context));
  };
  ops.selectNode = SelectNode;
  ops.selectNodeGroup = SelectNodeGroup;
  ops.showJoinList = ShowJoinList;
  ops.showResumeList = ShowResumeList;
  ops.createShortcutAction = CreateShortcutAction;
  ops.loadAndValidateRuntimeXml = LoadAndValidateRuntimeXml;
  ops.secureExtract = SecureExtract;
  ops.validateRuntimeZipAndFiles = ValidateRuntimeZipAndFiles;
  return ops;
}

// Aggregate order matches DispatchOps: console, routing, actions.
DispatchOps DefaultDispatchOps() {
  return {DefaultConsoleOps(), DefaultRoutingOps(), DefaultActionOps()};
}
