// The one record of everything a run knows: action, server, credentials, proxies, folders,
// versions and the HTTP transfer state.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "context/curl_handles.h"
#include "context/launch_url_params.h"
#include "context/selection_records.h"
#include "foundation/version_number.h"
#include "foundation/wide_string.h"

enum LauncherAction {
  ACTION_NONE = 0,
  ACTION_URL_LAUNCH = 1,
  ACTION_VERIFY = 2,
  ACTION_CLEANUP = 3,
  ACTION_LAUNCH = 4,
  ACTION_LOCALLAUNCHERVERSION = 5,
  ACTION_SERVERLAUNCHERVERSION = 6,
  ACTION_GETLAUNCHERPATH = 7,
  ACTION_SERVERLAUNCHERDOWNLOADURL = 8,
  ACTION_SERVERLAUNCHERDOWNLOAD = 9,
  ACTION_RESUME = 10,
  ACTION_SELECTNODE = 11,
  ACTION_LAUNCH_NOT_SELECTED = 12,
  ACTION_JOIN = 13,
  ACTION_JOIN_LIST = 14,
  ACTION_JOIN_NOT_SELECTED = 15,
  ACTION_RESUME_LIST = 16,
  ACTION_RESUME_NOT_SELECTED = 17,
  ACTION_CREATESHORTCUT = 18,
  ACTION_SELECTNODEGROUP = 19,
  ACTION_NODEGROUP_NOT_SELECTED = 20,
  ACTION_SECUREEXTRACT = 21,
  ACTION_SECLAUNCH = 22,
};

enum SecureLaunchMode {
  SECURE_LAUNCH_OFF = 1,
  SECURE_LAUNCH_DEFAULT_SECURE = 2,
  SECURE_LAUNCH_FORCED = 3,
};

// The method argument of PrepareRequest; any other value is a GET.
enum HttpMethod {
  HTTP_GET = 0,
  HTTP_POST = 1,
  HTTP_PUT = 2,
  HTTP_DELETE = 3,
};

// The body of the last reply; `data` holds `capacity` + 1 bytes, zero from `length` on, so the
// reply always ends with a zero byte.
struct HttpReplyBuffer {
  std::unique_ptr<char[]> data;
  size_t length = 0;
  size_t capacity = 0;
  // The bound a longer reply passed, which ended its transfer; 0 when none did.
  size_t refusedAbove = 0;
};

// A redirect the request layer refused: where it led and the origin it would have left.
struct RefusedRedirect {
  std::string target;
  std::string origin;
};

// The time and speed bounds set on the handle for the transfer under way.
struct TransferBounds {
  long connectS = 0;        // the most connecting may take
  long floorBytesPerS = 0;  // the speed a transfer must keep ...
  long floorS = 0;          // ... over this many seconds
  long deadlineS = 0;       // the most the whole transfer may take; 0: none
};

struct HttpRequestBody {
  const char* data = nullptr;
  size_t position = 0;
  size_t size = 0;
};

struct HttpTraceSettings {
  int dumpLimit = 0;
  bool limitPending = false;
};

struct JsonHooks {
  void* (*allocate)(size_t) = nullptr;
  void (*free)(void*) = nullptr;
};

class LauncherContext {
 public:
  // Defined in context/launcher_context.cpp.
  // Public for tests; the program uses the one instance of GetLauncherContext().
  LauncherContext();
  LauncherContext(const LauncherContext&) = delete;
  LauncherContext& operator=(const LauncherContext&) = delete;
  // A qorsr12 link, or secure-launch mode 2 or 3.
  bool IsSecureLaunch() const;
  // installDir in secure launch, else binaryStorageFolder.
  CWString GetStorageFolder() const;
  // End-of-run clean-up, ending the HTTP library's global state InitHttp started; idempotent.
  void EndRun();
  // True when proxyUser or proxyPassword is not empty.
  bool HasProxyCredentials() const;
  // "<proxyUser>:<proxyPassword>" in UTF-8.
  CAString GetProxyCredentials() const;

  // Defined here.
  void SetProxyUser(CWString user) { proxyUser = std::move(user); }
  void SetProxyPassword(CWString secret) { proxyPassword = std::move(secret); }

  // Defined in launcher/command_line_prescan.cpp.
  // Drops httpHandle and keeps arguments 1 on, each quoted by QuoteArgument and joined with
  // blanks, in urlExtraParams; with "-action" also reads the flags and the action start-up
  // needs. Always 0.
  int PreScanCommandLine(int argc, wchar_t** argv);

  // Defined in context/launcher_context.cpp: the credentials dialog below the server layer
  // stores them too.
  // userName = `text`.
  void SetUserName(CWString text);
  // password = `text`.
  void SetPassword(CWString text);
  // apiKey = `text`; apiKeyList = its non-empty ","-separated items, last item first, when it
  // holds a ",", else empty.
  void SetApiKey(CWString text);

  // Defined in server/request_authentication.cpp.
  // headerAuthText = `text`; headerAuthTokens = SplitBracketList of it; each item logged, its
  // token masked unless debugVerbose.
  void SetHeaderAuthList(CWString text);
  // The same for proxyHeaderAuthText and proxyHeaderAuthTokens.
  void SetProxyHeaderAuthList(CWString text);

  // Defined in link/launch_link_context.cpp.
  // Prepares platforms and the HTTP library and fills the context from a launch link; true
  // when the link was accepted (false, unparsed, when no HTTP handle can be made). Start-up and
  // Dispatch both call it for a link argument, so an accepted link prints its summary twice.
  bool InitFromUrl(CWString link);
  // Fills the context from a launch link; true when accepted. A refusal keeps every field
  // changed before it. An accepted link other than ACTION_NONE prints its summary. A launch
  // link's requires= must pass IsPlainFileName, so no link names a file outside the cache; a
  // missing port becomes 443 for https, else 80.
  bool ParseProtocolUrl(const CWString& link);
  // The summary of a parsed link on standard output: an empty line, the values, an empty line.
  void PrintLaunchUrl(const LaunchUrlParams& params) const;
  // Logs the HTTPS settings (the stored QORLAUNCHER_HTTPSDEFAULT only when verbose).
  void PrintHttpsSettings() const;
  // The text as the log and messages may show it: unchanged with debugVerbose, else with the
  // link secrets masked (MaskLinkSecrets).
  CWString LinkForLog(const CWString& text) const;
  // serverUrl = `url`; scheme, host and port as given, or (both scheme and host empty) from
  // `url` itself; connectionMode "s" for https (any case), else "h". Sets no default port.
  void SetServerUrl(CWString url, CWString scheme, CWString host, CWString port);

  // Defined in link/launch_link_decoders.cpp.
  // The values of a parsed link's protocol parts, proxies and site URL, decoded; the user,
  // token, login and session parts only for a supported server version.
  CWString DecodeConnectionMode(LaunchUrlParams params) const;
  CWString DecodeUserName(LaunchUrlParams params) const;
  CWString DecodeTokenPart(LaunchUrlParams params) const;
  CWString DecodeLoginPart(LaunchUrlParams params) const;
  CWString DecodeXSessionId(LaunchUrlParams params) const;
  CWString DecodeClientProxy(LaunchUrlParams params) const;
  CWString DecodeLauncherProxy(LaunchUrlParams params) const;
  CWString DecodeSiteUrl(LaunchUrlParams params) const;

  // Defined in ui/console_prompts.cpp.
  // One line of standard input as typed (UTF-8), a hidden one with the terminal's echo off
  // while it is read; echo this reader switched off is back on whichever way it returns.
  // Nothing only when memory runs out.
  std::optional<std::string> ReadConsoleLine(bool hidden);

  // Defined in link/platforms.cpp.
  // Whether the machine is ARM64; asks the system once per run, later calls log the answer.
  bool IsRunningOnArm();

  // Defined in server/http_request.cpp: the REST request layer over httpHandle. A request:
  // PrepareRequest, attach its header list, ResetTransferBuffers, ApplyCommonOptions(url),
  // PerformRequest, read the status; then FreeProxyHeaderList, curl_easy_reset, free the list.
  // Sets up the handle for one REST request; returns the header list, ending with
  // "X-Requested-By: QORLauncher", which the caller attaches and frees after the transfer.
  curl_slist* PrepareRequest(int method, const CWString& url);
  // Options every transfer sets after its own: TLS checks and hook, launcher proxy, user agent;
  // a non-empty `url` first lets the launcher proxy be decided for it. The server and any TLS
  // proxy are always verified against the system trust store (a test-hook build may name
  // another CA file); with no launcher proxy, an empty one keeps the library from reading the
  // proxy variables. The time-outs: connecting, a speed floor, and the deadline of a reply read
  // into memory (a download into a file sets its own after this).
  void ApplyCommonOptions(const CWString& url = CWString());
  // Performs the prepared request with one proxy-credentials retry after a 407 and the
  // auto-registration check of a 403; the library's result, 22 when the prompt is cancelled.
  // A request set up by PrepareRequest follows at most 10 redirects, each within the origin it
  // started in (a 303, or a 301 or 302 after a POST, goes on as a GET), or moving from http on
  // port 80 to https on 443 of the same host (logged; it keeps the method and body whatever the
  // status); a redirect elsewhere ends it with 47 (1 for a scheme other than http and https),
  // recorded in refusedRedirect. A reply past its bound ends it with 63.
  int PerformRequest();
  // Reads the HTTP status and folds a proxy's demand for credentials (a CONNECT code of 407, or
  // a receive error whose text names one) into (0, 407).
  void CheckTransferResult(int& result, long& httpStatus);
  // Zeroes the reply block and the request body and rewinds both; forgets what a transfer
  // refused.
  void ResetTransferBuffers();
  // Detaches proxyHeaderList from the handle, frees it and leaves it empty.
  void FreeProxyHeaderList();

  // HTTP transfer state.
  HttpReplyBuffer reply;
  // Set by PrepareRequest: PerformRequest then follows redirects within the request's origin.
  bool followRedirects = false;
  int requestMethod = HTTP_GET;
  std::optional<RefusedRedirect> refusedRedirect;
  TransferBounds transferBounds;
  // The user cancelled the proxy credentials prompt of the last transfer.
  bool proxyPromptCancelled = false;
  HttpRequestBody requestBody;
  char errorBuffer[2048] = {};
  std::FILE* stderrFile = nullptr;

  // Run flags.
  bool verbose = false;
  bool debugVerbose = false;
  bool launchRequested = false;
  bool commandLineMode = false;
  bool childLaunch = false;
  bool proxyApplied = false;
  bool autoRegisterAttempted = false;
  bool preferWebClient = false;

  LaunchUrlParams urlParams;
  // Why ParseProtocolUrl refused the last link, one line; "" when it accepted it.
  CWString linkRefusal;

  // Server and launch link values.
  CWString serverScheme;
  bool secureLaunchUrl = false;
  bool uiBasePath = false;
  CWString serverHost;
  CWString serverPort;
  int action = ACTION_NONE;
  CWString serverUrl;
  CWString urlParam1;
  CWString urlExtraParams;
  CWString expectedManifestHash;
  CWString runtime;
  CWString connectionMode;
  CWString clientProxyFromUrl;
  CWString launcherProxyFromUrl;

  // Packages and versions.
  CWString clientPackage;
  CWString clientPlatform;
  CWString launcherPlatform;
  CWString launcherPackage;
  VersionNumber requiredLauncherVersion;
  VersionNumber runningLauncherVersion;
  VersionNumber cachedLauncherVersion;
  VersionNumber minimumServerVersion;
  VersionNumber legacyServerVersion;
  CWString modulePath;
  CWString launcherFileName;

  // Launcher proxy.
  CAString proxyHost;
  CWString proxyPort;
  int proxyType = 0;
  bool proxyDecided = false;
  CWString proxyUser;
  CWString proxyPassword;

  // Selections.
  CWString selectionProfileId;
  CWString selectionSessionId;
  CWString selectionLanguage;
  NodeRow selectedNode;
  bool httpsDefault = true;
  SessionRow reuseSession;
  SessionRow selectedSession;
  NodeGroupRow selectedNodeGroup;

  // Authentication and console state.
  bool allowLegacyRenegotiation = false;
  bool armChecked = false;
  bool runningOnArm = false;
  // Set while ReadConsoleLine holds off an echo that was on; the saved mode keeps bit 4 for it.
  bool consoleEchoOff = false;
  std::uint32_t savedConsoleMode = 0;
  bool basicAuth = false;
  bool kerberosAuth = false;
  bool noInitialAuth = false;
  bool autoRegister = false;
  bool webLogin = false;
  bool headerAuth = false;
  CWString userName;
  CWString password;
  CWString tokenPart;
  CWString loginPart;
  CWString xSessionId;
  CWString siteUrl;
  CWString apiKey;
  std::vector<CWString> apiKeyList;
  // The origin (server/url_origin.h) of the command line's -url, bound by the parse: the
  // command line's credentials go to it only. Unbound for a launch link; empty when the URL
  // has no origin, so that they go nowhere.
  std::optional<std::string> credentialOrigin;

  // Command-line options and reply values.
  CWString profileId;
  CWString sessionId;
  CWString commandMacro;
  CWString selectedNodeId;
  CWString fullName;
  CWString email;
  JsonHooks jsonHooks;
  CWString replyProfileId;
  CWString autoRegisterResponse;
  CWString shortcutDestination;
  CWString shortcutArguments;
  bool scriptMode = false;
  CWString selectedNodeGroupId;

  // Folders.
  CWString configStorageFolder;
  CWString binaryStorageFolder;
  int secureLaunchMode = SECURE_LAUNCH_OFF;
  CWString installDir;

  // Request lists and handles.
  CWString headerAuthText;
  std::vector<CAString> headerAuthTokens;
  CWString proxyHeaderAuthText;
  std::vector<CAString> proxyHeaderAuthTokens;
  curl_slist* proxyHeaderList = nullptr;
  LoginContext loginContext;
  HttpTraceSettings trace;
  const void* instance = nullptr;
  bool httpInitialised = false;
  // The current transfer handle; every handle made this run is owned by httpHandles.
  CURL* httpHandle = nullptr;
  std::vector<CurlHandlePtr> httpHandles;
};

// The process-wide context, created on first use and never destroyed.
LauncherContext& GetLauncherContext();

#if defined(QOR_TEST_HOOKS)
// Makes GetLauncherContext() return `replacement`, or the process-wide context again when it is
// null; the replacement it returned before (null for the process-wide one). Tests only.
LauncherContext* SwapLauncherContext(LauncherContext* replacement);
#endif
