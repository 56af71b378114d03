// Routing of a run and the action runner.
#include "launcher/dispatch.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "context/launcher_context.h"
#include "foundation/control_escaping.h"
#include "launcher/launch_param_error.h"
#include "link/argument_masking.h"
#include "link/launch_link_parse.h"
#include "server/credential_masking.h"
#include "session/chooser_lists.h"
#include "session/runtime_name.h"

namespace {

constexpr int kInvalidParameter = 87;

// "\n<text>\n" on standard error, as every failure text of a run is shown.
void ShowFailure(const ConsoleOps& console, const CWString& text) {
  CAString shown;
  console.writeStderr(shown.Format("\n%s\n", text));
}

// Says why the run fails: in the log and on standard error.
void ReportFailure(const ConsoleOps& console, const CWString& text) {
  console.log(1, text);
  ShowFailure(console, text);
}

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
std::optional<int> RunMaintenanceSwitch(const CWString& first, const RoutingOps& routing) {
  if (StartsWithNoCase(first, L"qor12:") || StartsWithNoCase(first, L"qorsr12:")) {
    return std::nullopt;
  }
  if (first.Find(L"-register") >= 0) return routing.registerBrowsers();
  if (first.Find(L"-startverboselogging") >= 0) return routing.setVerboseLogging(true);
  if (first.Find(L"-stopverboselogging") >= 0) return routing.setVerboseLogging(false);
  return std::nullopt;
}

// The link as the log shows it, and the part of it at fault.
int RefuseLink(const LauncherContext& context, const CWString& link, const CWString& cause,
               const ConsoleOps& console) {
  CWString message;
  message.Format(L"Failed to initialize launch parameters.\n\nArguments incorrect: %s\n%s",
                 UrlForLog(context, context.LinkForLog(link)), cause);
  ReportFailure(console, message);
  return kInvalidParameter;
}

int DispatchLink(int argc, wchar_t** argv, const CWString& link, LauncherContext& context,
                 const DispatchOps& ops) {
  if (link.starts_with(L"qorsr12://")) context.secureLaunchMode = SECURE_LAUNCH_FORCED;

  std::vector<CWString> arguments(argv, argv + argc);
  const std::vector<CWString> shown = MaskArgumentsForLog(context, arguments);
  for (size_t i = 0; i < arguments.size(); ++i) {
    ops.console.log(1, shown[i] + L"\n");
    if (arguments[i] == L"-v" || arguments[i] == L"-dv") {
      context.verbose = true;
      if (arguments[i] == L"-dv") context.debugVerbose = true;
      break;
    }
  }

  const CWString linkForLog = UrlForLog(context, context.LinkForLog(link));
  CWString line;
  ops.console.log(1, line.Format(L"Launch this: %s\n", linkForLog));
  if (ops.routing.initFromUrl(context, link)) {
    RunAction(context, ops.console, ops.actions);
    return 0;
  }
  return RefuseLink(context, link, context.linkRefusal, ops.console);
}

int RequestAndRun(LauncherContext& context, const DispatchOps& ops) {
  if (context.launchRequested && ops.routing.requestLaunch(context) == 0) {
    return kInvalidParameter;
  }
  RunAction(context, ops.console, ops.actions);
  return 0;
}

int DispatchCommandLine(int argc, wchar_t** argv, LauncherContext& context,
                        const DispatchOps& ops) {
  const RoutingOps& routing = ops.routing;
  const int code = routing.parseCommandLine(context, argc, argv);
  switch (code) {
    case ERROR_NONE:
      return RequestAndRun(context, ops);
    case ERROR_CREDENTIALS_NEEDED: {
      const int answer = context.commandLineMode
                             ? routing.promptUserCredentials(context)
                             : routing.showCredentialsDialog(context.instance, false);
      if (answer != 1) {
        ReportFailure(ops.console,
                      L"No user name or password given, so the server cannot be asked. Give "
                      L"-username and -password (or -keyauth, -headerauth or -k), or answer the "
                      L"prompts at a terminal.\n");
        return 2;
      }
      return RequestAndRun(context, ops);
    }
    case ERROR_PROXYCREDENTIALS_NEEDED:
      // Without proxy credentials the request goes on and meets the proxy's refusal.
      if (context.commandLineMode) {
        routing.promptProxyCredentials(context);
      } else {
        routing.showCredentialsDialog(context.instance, true);
      }
      return RequestAndRun(context, ops);
    default: {
      CWString message;
      message.Format(L"Failed to initialize launch parameters.\nArguments incorrect: %s\n",
                     LaunchParamErrorName(code));
      // All on standard error: a caller reading standard output gets no result to misread.
      ops.console.log(1, message);
      ops.console.writeStderr(WideToUtf8(message));
      if (const std::string reason = LaunchParamErrorReason(code); !reason.empty()) {
        ops.console.log(1, CWString(Utf8ToWide(reason + "\n")));
        ops.console.writeStderr(reason + "\n");
      }
      ops.console.writeStderr(ops.console.usageText());
      return kInvalidParameter;
    }
  }
}

void EndWith(LauncherContext& context, int code, const ConsoleOps& console) {
  console.endRun(context);
  console.exitWithCode(code);
}

void PrintLine(const CWString& text, const ConsoleOps& console) {
  console.writeStdout(WideToUtf8(text + L"\n"));
}

// A result that cannot be given: why, on standard error and in the log, and the run's code.
void RefuseResult(LauncherContext& context, const CWString& text, int code,
                  const ConsoleOps& console) {
  console.log(1, text + L"\n");
  console.writeStderr(WideToUtf8(text + L"\n"));
  EndWith(context, code, console);
}

constexpr const wchar_t* kNoCachedLauncher = L"No local cache version available.";

void ShowCachedVersion(LauncherContext& context, const ConsoleOps& console,
                       const ActionOps& actions) {
  actions.findLatestCachedLauncher(context);
  if (context.cachedLauncherVersion.IsEmpty()) {
    return RefuseResult(context, kNoCachedLauncher, 2, console);
  }
  PrintLine(context.cachedLauncherVersion.GetText(), console);
  EndWith(context, 0, console);
}

// Folder and file name joined with exactly one "/".
CWString JoinPath(CWString folder, const CWString& name) {
  if (folder.empty()) return name;
  if (!folder.ends_with(L'/')) folder.push_back(L'/');
  return folder + (name.starts_with(L'/') ? name.substr(1) : std::wstring(name));
}

// The package is checked even when a manifest is already loaded (the check returns at once
// for a version it already checked), so the answer is never an empty line.
void ShowLauncherPath(LauncherContext& context, const ConsoleOps& console,
                      const ActionOps& actions) {
  actions.findLatestCachedLauncher(context);
  if (context.cachedLauncherVersion.IsEmpty()) {
    return RefuseResult(context, kNoCachedLauncher, 2, console);
  }
  actions.setRequiredLauncherVersion(context, context.cachedLauncherVersion);
  CWString message;
  if (actions.checkLauncherPackage(context, message) != 0) {
    CWString text;
    text.Format(L"Local cache %s is invalid. %s", context.cachedLauncherVersion.GetText(), message);
    return RefuseResult(context, text, kInvalidParameter, console);
  }
  PrintLine(JoinPath(actions.manifestCacheFolder(), actions.manifestLaunchExeName()), console);
  EndWith(context, 0, console);
}

// A server version that cannot be had ends the run with 2, not as a success.
void DownloadServerLauncher(LauncherContext& context, bool download, const ConsoleOps& console,
                            const ActionOps& actions) {
  CWString answer;
  if (actions.getServerLauncherVersion(context, &answer) != 1) return EndWith(context, 2, console);
  VersionNumber version;
  version.Parse(answer);
  // Without a version the package name would name no version at all.
  if (version.IsEmpty()) {
    ReportFailure(console, L"Server launcher version answer is not a version.\n");
    return EndWith(context, 2, console);
  }
  const CWString versionText = version.GetText();
  actions.setRequiredLauncherVersion(context, version);
  if (!download) {
    PrintLine(UrlForLog(context, actions.buildLauncherPackageUrl(
                                     context, actions.getLauncherPackageName(context))),
              console);
    return EndWith(context, 0, console);
  }
  // Another launch obtaining the same version waits until this one has unpacked it.
  const platform::FileLock lock =
      actions.lockLauncherPackage ? actions.lockLauncherPackage(context) : platform::FileLock();
  CAString text;
  console.writeStdout(
      text.Format("Attempting to download version launcher version %s ...", versionText));
  const int downloaded = actions.downloadLauncherPackage(context, false);
  if (downloaded != 0) {
    console.writeStdout("(Failed)\n");
    return EndWith(context, downloaded, console);
  }
  console.writeStdout("(Success)\n");
  console.writeStdout("Extracting contents... ");
  if (actions.extractLauncherPackage(context) > 0) {
    console.writeStdout("(Failed)\n");
    CWString text;
    ReportFailure(console, text.Format(L"The launcher package %s failed its check after "
                                       L"unpacking; the log names the file at fault.\n",
                                       EscapeControls(actions.getLauncherPackageName(context))));
    return EndWith(context, 3, console);
  }
  console.writeStdout("(Success)\n");
  EndWith(context, 0, console);
}

void RunSecureExtract(LauncherContext& context, const ConsoleOps& console,
                      const ActionOps& actions) {
  // The name becomes a file name in the storage folder; refused before any file is read.
  if (const CWString refusal = RuntimeNameRefusal(context.runtime); !refusal.empty()) {
    console.log(1, refusal);
    console.writeStderr(WideToUtf8(refusal));
    return EndWith(context, 87, console);
  }
  CWString manifestPath;
  manifestPath.Format(L"%s%s", context.GetStorageFolder(), context.runtime + L".xml");
  CWString line;
  console.log(1, line.Format(L"Secure Extract acting on %s\n", EscapeControls(manifestPath)));
  CWString message;
  int code = actions.loadAndValidateRuntimeXml(manifestPath, message);
  if (code == 0) code = actions.secureExtract(context, message);
  if (code == 0) code = actions.validateRuntimeZipAndFiles(message);
  if (code != 0) {
    console.log(1, message + L"\n");
    ShowFailure(console, message);
  }
  EndWith(context, code, console);
}

}  // namespace

int Dispatch(int argc, wchar_t** argv, LauncherContext& context) {
  return Dispatch(argc, argv, context, DefaultDispatchOps());
}

int Dispatch(int argc, wchar_t** argv, LauncherContext& context, const DispatchOps& ops) {
  DropEmptyFirstArgument(argc, argv);
  // A count of 1 (wmain removed "--" or "-v") reads as an empty first argument.
  const CWString first = argc > 1 && argv[1] != nullptr ? argv[1] : L"";
  int result = 0;
  if (const std::optional<int> switched = RunMaintenanceSwitch(first, ops.routing)) {
    result = *switched;
  } else {
    ops.routing.saveAndClearHttpEnvironment();
    if (first.starts_with(L"qor12://") || first.starts_with(L"qorsr12://")) {
      result = DispatchLink(argc, argv, first, context, ops);
    } else if (IsForeignLink(first)) {
      // Read as a command line, it would only be refused with the usage.
      CWString cause;
      result = RefuseLink(context, first,
                          cause.Format(L"The link's scheme \"%s\" is not one this launcher "
                                       L"opens: qor12:// or qorsr12://.\n",
                                       EscapeControls(LinkScheme(first))),
                          ops.console);
    } else {
      result = DispatchCommandLine(argc, argv, context, ops);
    }
  }
  ops.console.endRun(context);
  ops.console.logTrailer();
  return result;
}

void RunAction(LauncherContext& context) {
  RunAction(context, DefaultConsoleOps(), DefaultActionOps());
}

void RunAction(LauncherContext& context, const ConsoleOps& console, const ActionOps& actions) {
  switch (context.action) {
    case ACTION_URL_LAUNCH:
    case ACTION_LAUNCH:
      actions.startSession(context);
      return;
    case ACTION_VERIFY:
      return;
    case ACTION_CLEANUP:
      if (const int code = actions.clearCache(context, false); code != 0) {
        return EndWith(context, code, console);
      }
      return;
    case ACTION_LOCALLAUNCHERVERSION:
      return ShowCachedVersion(context, console, actions);
    case ACTION_SERVERLAUNCHERVERSION:
      if (actions.getServerLauncherVersion(context, nullptr) != 1) EndWith(context, 2, console);
      return;
    case ACTION_GETLAUNCHERPATH:
      return ShowLauncherPath(context, console, actions);
    case ACTION_SERVERLAUNCHERDOWNLOADURL:
      return DownloadServerLauncher(context, false, console, actions);
    case ACTION_SERVERLAUNCHERDOWNLOAD:
      return DownloadServerLauncher(context, true, console, actions);
    // A list not printed has said why on standard error; the run must not pass for a choice
    // offered.
    case ACTION_SELECTNODE:
      if (actions.selectNode(context, false) != CHOOSER_LIST_PRINTED) {
        EndWith(context, kInvalidParameter, console);
      }
      return;
    case ACTION_SELECTNODEGROUP:
      if (actions.selectNodeGroup(context, false) != CHOOSER_LIST_PRINTED) {
        EndWith(context, kInvalidParameter, console);
      }
      return;
    case ACTION_JOIN_LIST:
      actions.showJoinList(context);
      return;
    case ACTION_RESUME_LIST:
      actions.showResumeList(context);
      return;
    // The request step already printed what the user needs.
    case ACTION_LAUNCH_NOT_SELECTED:
    case ACTION_JOIN_NOT_SELECTED:
    case ACTION_RESUME_NOT_SELECTED:
    case ACTION_NODEGROUP_NOT_SELECTED:
      return EndWith(context, 0, console);
    case ACTION_CREATESHORTCUT: {
      CWString message;
      const int code = actions.createShortcutAction(context, message);
      return EndWith(context, code, console);
    }
    case ACTION_SECUREEXTRACT:
      return RunSecureExtract(context, console, actions);
    default:
      console.log(1, L"unknown action or not specified!\n");
      return;
  }
}
