// Routing of a run and the action runner.
#include "launcher/dispatch.h"

#include <optional>
#include <vector>

#include "context/launcher_context.h"
#include "context/program_end.h"
#include "foundation/log_write.h"
#include "launcher/argument_masking.h"
#include "launcher/command_line_parse.h"
#include "launcher/usage_text.h"
#include "launcher/verbose_logging.h"
#include "link/http_environment.h"
#include "link/platforms.h"
#include "platform/console.h"
#include "runtime/cache_cleanup.h"
#include "runtime/launcher_package.h"
#include "runtime/launcher_update.h"
#include "runtime/package_extraction.h"
#include "runtime/runtime_manifest.h"
#include "runtime/server_launcher_version.h"
#include "server/rest_endpoints.h"
#include "session/browser_registration.h"
#include "session/chooser_lists.h"
#include "session/launch_request.h"
#include "session/runtime_name.h"
#include "session/session_start.h"
#include "session/shortcuts.h"
#include "ui/console_prompts.h"
#include "ui/credentials_dialog.h"

namespace {

constexpr int kInvalidParameter = 87;

bool StartsWithNoCase(const CWString& text, const wchar_t* prefix) {
  const CWString start = text.Left(static_cast<int>(std::wstring_view(prefix).size()));
  return start.CompareNoCase(prefix) == 0;
}

// Some browsers pass an empty argument before the link.
void DropEmptyFirstArgument(int& argc, wchar_t** argv) {
  if (argc <= 2 || argv[1] == nullptr || *argv[1] != L'\0') return;
  if (argv[2] == nullptr || *argv[2] == L'\0') return;
  for (int i = 1; i + 1 < argc; ++i) argv[i] = argv[i + 1];
  argv[argc - 1] = nullptr;
  --argc;
}

// The switches are looked for anywhere in the first argument, but never inside a link: a web
// page could otherwise register the browsers or turn on verbose logging.
std::optional<int> RunMaintenanceSwitch(const CWString& first, const DispatchOps& ops) {
  if (StartsWithNoCase(first, L"qor12:") || StartsWithNoCase(first, L"qorsr12:")) {
    return std::nullopt;
  }
  if (first.Find(L"-register") >= 0) return ops.registerBrowsers();
  if (first.Find(L"-startverboselogging") >= 0) return ops.setVerboseLogging(true);
  if (first.Find(L"-stopverboselogging") >= 0) return ops.setVerboseLogging(false);
  return std::nullopt;
}

int DispatchLink(int argc, wchar_t** argv, const CWString& link, LauncherContext& context,
                 const DispatchOps& ops) {
  if (link.starts_with(L"qorsr12://")) context.secureLaunchMode = SECURE_LAUNCH_FORCED;

  std::vector<CWString> arguments(argv, argv + argc);
  const std::vector<CWString> shown = MaskArgumentsForLog(context, arguments);
  for (size_t i = 0; i < arguments.size(); ++i) {
    ops.log(1, shown[i] + L"\n");
    if (arguments[i] == L"-v" || arguments[i] == L"-dv") {
      context.verbose = true;
      if (arguments[i] == L"-dv") context.debugVerbose = true;
      break;
    }
  }

  const CWString linkForLog = context.LinkForLog(link);
  CWString line;
  ops.log(1, line.Format(L"Launch this: %s\n", linkForLog));
  if (ops.initFromUrl(context, link)) {
    RunAction(context, ops);
    return 0;
  }
  CWString message;
  message.Format(L"Failed to initialize launch parameters.\n\nArguments incorrect: %s\n",
                 linkForLog);
  ops.log(1, message);
  CAString shownMessage;
  ops.writeStderr(shownMessage.Format("\n%s\n", message));
  return kInvalidParameter;
}

int RequestAndRun(LauncherContext& context, const DispatchOps& ops) {
  if (context.launchRequested && ops.requestLaunch(context) == 0) return kInvalidParameter;
  RunAction(context, ops);
  return 0;
}

int DispatchCommandLine(int argc, wchar_t** argv, LauncherContext& context,
                        const DispatchOps& ops) {
  const int code = ops.parseCommandLine(context, argc, argv);
  switch (code) {
    case ERROR_NONE:
      return RequestAndRun(context, ops);
    case ERROR_CREDENTIALS_NEEDED: {
      const int answer = context.commandLineMode
                             ? ops.promptUserCredentials(context)
                             : ops.showCredentialsDialog(context.instance, false);
      if (answer != 1) return 2;
      return RequestAndRun(context, ops);
    }
    case ERROR_PROXYCREDENTIALS_NEEDED:
      // Without proxy credentials the request goes on and meets the proxy's refusal.
      if (context.commandLineMode) {
        ops.promptProxyCredentials(context);
      } else {
        ops.showCredentialsDialog(context.instance, true);
      }
      return RequestAndRun(context, ops);
    default: {
      CWString message;
      message.Format(L"Failed to initialize launch parameters.\nArguments incorrect: %s\n",
                     LaunchParamErrorName(code));
      ops.log(1, message);
      ops.writeStdout(WideToUtf8(message));
      ops.printUsage();
      return kInvalidParameter;
    }
  }
}

void EndWith(LauncherContext& context, int code, const DispatchOps& ops) {
  ops.endRun(context);
  ops.exitWithCode(code);
}

void PrintLine(const CWString& text, const DispatchOps& ops) {
  ops.writeStdout(WideToUtf8(text + L"\n"));
}

void ShowCachedVersion(LauncherContext& context, const DispatchOps& ops) {
  ops.findLatestCachedLauncher(context);
  const bool none = context.cachedLauncherVersion.IsEmpty();
  PrintLine(none ? CWString(L"No local cache version available.")
                 : CWString(context.cachedLauncherVersion.GetText()),
            ops);
  EndWith(context, none ? 2 : 0, ops);
}

// Folder and file name joined with exactly one "/".
CWString JoinPath(CWString folder, const CWString& name) {
  if (folder.empty()) return name;
  if (!folder.ends_with(L'/')) folder.push_back(L'/');
  return folder + (name.starts_with(L'/') ? name.substr(1) : std::wstring(name));
}

// The package is checked even when a manifest is already loaded (the check returns at once
// for a version it already checked), so the answer is never an empty line.
void ShowLauncherPath(LauncherContext& context, const DispatchOps& ops) {
  ops.findLatestCachedLauncher(context);
  if (context.cachedLauncherVersion.IsEmpty()) {
    PrintLine(L"No local cache version available.", ops);
    return EndWith(context, 2, ops);
  }
  ops.setRequiredLauncherVersion(context, context.cachedLauncherVersion);
  CWString message;
  if (ops.checkLauncherPackage(context, message) != 0) {
    CWString text;
    text.Format(L"Local cache %s is invalid. %s", context.cachedLauncherVersion.GetText(), message);
    PrintLine(text, ops);
    return EndWith(context, kInvalidParameter, ops);
  }
  PrintLine(JoinPath(ops.manifestCacheFolder(), ops.manifestLaunchExeName()), ops);
  EndWith(context, 0, ops);
}

// A server version that cannot be had ends the run with 2, not as a success.
void DownloadServerLauncher(LauncherContext& context, bool download, const DispatchOps& ops) {
  CWString answer;
  if (ops.getServerLauncherVersion(context, &answer) != 1) return EndWith(context, 2, ops);
  VersionNumber version;
  version.Parse(answer);
  const CWString versionText = version.GetText();
  ops.setRequiredLauncherVersion(context, version);
  if (!download) {
    PrintLine(ops.buildLauncherPackageUrl(context, ops.getLauncherPackageName(context)), ops);
    return EndWith(context, 0, ops);
  }
  CAString text;
  ops.writeStdout(
      text.Format("Attempting to download version launcher version %s ...", versionText));
  const int downloaded = ops.downloadLauncherPackage(context, false);
  if (downloaded != 0) {
    ops.writeStdout("(Failed)\n");
    return EndWith(context, downloaded, ops);
  }
  ops.writeStdout("(Success)\n");
  ops.writeStdout("Extracting contents... ");
  if (ops.extractLauncherPackage(context) > 0) {
    ops.writeStdout("(Failed)\n");
    return EndWith(context, 3, ops);
  }
  ops.writeStdout("(Success)\n");
  EndWith(context, 0, ops);
}

void RunSecureExtract(LauncherContext& context, const DispatchOps& ops) {
  // The name becomes a file name in the storage folder; refused before any file is read.
  if (const CWString refusal = RuntimeNameRefusal(context.runtime); !refusal.empty()) {
    ops.log(1, refusal);
    ops.writeStderr(WideToUtf8(refusal));
    return EndWith(context, 87, ops);
  }
  CWString manifestPath;
  manifestPath.Format(L"%s%s", context.GetStorageFolder(), context.runtime + L".xml");
  CWString line;
  ops.log(1, line.Format(L"Secure Extract acting on %s\n", manifestPath));
  CWString message;
  int code = ops.loadAndValidateRuntimeXml(manifestPath, message);
  if (code == 0) code = ops.secureExtract(context, message);
  if (code == 0) code = ops.validateRuntimeZipAndFiles(message);
  if (code != 0) ops.log(1, message + L"\n");
  EndWith(context, code, ops);
}

}  // namespace

DispatchOps DefaultDispatchOps() {
  DispatchOps ops;
  ops.log = [](int level, const CWString& text) { Log(level, L"%s", text); };
  ops.writeStdout = platform::WriteStdout;
  ops.writeStderr = platform::WriteStderr;
  ops.printUsage = PrintUsage;
  ops.endRun = [](LauncherContext& context) { context.EndRun(); };
  ops.logTrailer = LogTrailer;
  ops.exitWithCode = ExitWithCode;
  ops.registerBrowsers = RegisterBrowsers;
  ops.setVerboseLogging = SetVerboseLogging;
  ops.saveAndClearHttpEnvironment = SaveAndClearHttpEnvironment;
  ops.initFromUrl = [](LauncherContext& context, const CWString& link) {
    return context.InitFromUrl(link);
  };
  ops.parseCommandLine = ParseCommandLine;
  ops.promptUserCredentials = PromptUserCredentials;
  ops.promptProxyCredentials = PromptProxyCredentials;
  ops.showCredentialsDialog = ShowCredentialsDialog;
  ops.requestLaunch = RequestLaunch;
  ops.startSession = StartSession;
  ops.clearCache = ClearCache;
  ops.getServerLauncherVersion = GetServerLauncherVersion;
  ops.findLatestCachedLauncher = FindLatestCachedLauncher;
  ops.setRequiredLauncherVersion = SetRequiredLauncherVersion;
  ops.checkLauncherPackage = CheckLauncherPackage;
  ops.manifestCacheFolder = [] { return GetRuntimeManifest().GetCacheFolder(); };
  ops.manifestLaunchExeName = [] { return GetRuntimeManifest().GetLaunchExeName(); };
  ops.getLauncherPackageName = GetLauncherPackageName;
  ops.buildLauncherPackageUrl = BuildLauncherPackageUrl;
  ops.downloadLauncherPackage = DownloadLauncherPackage;
  ops.extractLauncherPackage = ExtractLauncherPackage;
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

int Dispatch(int argc, wchar_t** argv, LauncherContext& context) {
  return Dispatch(argc, argv, context, DefaultDispatchOps());
}

int Dispatch(int argc, wchar_t** argv, LauncherContext& context, const DispatchOps& ops) {
  DropEmptyFirstArgument(argc, argv);
  // A count of 1 (wmain removed "--" or "-v") reads as an empty first argument.
  const CWString first = argc > 1 && argv[1] != nullptr ? argv[1] : L"";
  int result = 0;
  if (const std::optional<int> switched = RunMaintenanceSwitch(first, ops)) {
    result = *switched;
  } else {
    ops.saveAndClearHttpEnvironment();
    if (first.starts_with(L"qor12://") || first.starts_with(L"qorsr12://")) {
      result = DispatchLink(argc, argv, first, context, ops);
    } else {
      result = DispatchCommandLine(argc, argv, context, ops);
    }
  }
  ops.endRun(context);
  ops.logTrailer();
  return result;
}

void RunAction(LauncherContext& context) { RunAction(context, DefaultDispatchOps()); }

void RunAction(LauncherContext& context, const DispatchOps& ops) {
  switch (context.action) {
    case ACTION_URL_LAUNCH:
    case ACTION_LAUNCH:
      ops.startSession(context);
      return;
    case ACTION_VERIFY:
      return;
    case ACTION_CLEANUP:
      ops.clearCache(context, false);
      return;
    case ACTION_LOCALLAUNCHERVERSION:
      return ShowCachedVersion(context, ops);
    case ACTION_SERVERLAUNCHERVERSION:
      if (ops.getServerLauncherVersion(context, nullptr) != 1) EndWith(context, 2, ops);
      return;
    case ACTION_GETLAUNCHERPATH:
      return ShowLauncherPath(context, ops);
    case ACTION_SERVERLAUNCHERDOWNLOADURL:
      return DownloadServerLauncher(context, false, ops);
    case ACTION_SERVERLAUNCHERDOWNLOAD:
      return DownloadServerLauncher(context, true, ops);
    case ACTION_SELECTNODE:
      ops.selectNode(context, false);
      return;
    case ACTION_SELECTNODEGROUP:
      ops.selectNodeGroup(context, false);
      return;
    case ACTION_JOIN_LIST:
      ops.showJoinList(context);
      return;
    case ACTION_RESUME_LIST:
      ops.showResumeList(context);
      return;
    // The request step already printed what the user needs.
    case ACTION_LAUNCH_NOT_SELECTED:
    case ACTION_JOIN_NOT_SELECTED:
    case ACTION_RESUME_NOT_SELECTED:
    case ACTION_NODEGROUP_NOT_SELECTED:
      return EndWith(context, 0, ops);
    case ACTION_CREATESHORTCUT: {
      CWString message;
      const int code = ops.createShortcutAction(context, message);
      return EndWith(context, code, ops);
    }
    case ACTION_SECUREEXTRACT:
      return RunSecureExtract(context, ops);
    default:
      ops.log(1, L"unknown action or not specified!\n");
      return;
  }
}
