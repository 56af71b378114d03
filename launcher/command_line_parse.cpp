// The -action command line: the action and its options, the server, the proxies and the
// authentication, in the order the options are read.
#include "launcher/command_line_parse.h"

#include <cjson/cJSON.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "context/launcher_context.h"
#include "foundation/control_escaping.h"
#include "foundation/environment_helpers.h"
#include "foundation/log_write.h"
#include "foundation/url_splitting.h"
#include "launcher/command_line_options.h"
#include "link/http_start.h"
#include "link/install_settings.h"
#include "link/platforms.h"
#include "link/server_port.h"
#include "platform/process.h"
#include "server/launcher_proxy.h"
#include "server/rest_endpoints.h"
#include "server/url_origin.h"
#include "ui/console_prompts.h"

namespace {

using Arguments = std::vector<std::string>;

// The option's value as wide text; "" when absent or last.
CWString Value(const Arguments& arguments, const char* option) {
  return CWString(GetOptionValue(arguments, option));
}

// Stores the option's value only when it is given (present and not empty).
void TakeGiven(const Arguments& arguments, const char* option, CWString& field) {
  CWString value = Value(arguments, option);
  if (!value.empty()) field = std::move(value);
}

void ReadLaunchOptions(LauncherContext& context, const Arguments& arguments) {
  TakeGiven(arguments, "-commandmacro", context.commandMacro);
  TakeGiven(arguments, "-selectednodeid", context.selectedNodeId);
  TakeGiven(arguments, "-selectednodegroupid", context.selectedNodeGroupId);
  TakeGiven(arguments, "-reuseid", context.sessionId);
}

// The launch options a shortcut passes on, behind its own command line.
void ReadShortcutOptions(LauncherContext& context, const Arguments& arguments) {
  TakeGiven(arguments, "-profileid", context.profileId);
  TakeGiven(arguments, "-destination", context.shortcutDestination);
  std::string extra;
  if (const std::string macro = GetOptionValue(arguments, "-commandmacro"); !macro.empty()) {
    extra += " -commandmacro \"" + macro + "\"";
  }
  if (const std::string group = GetOptionValue(arguments, "-selectednodegroupid"); !group.empty()) {
    extra += " -selectednodegroupid " + group;
  }
  if (const std::string reuse = GetOptionValue(arguments, "-reuseid"); !reuse.empty()) {
    extra += " -reuseid " + reuse;
  }
  context.shortcutArguments.append(CWString(extra));
}

int ReadSecureExtractOptions(LauncherContext& context, const Arguments& arguments) {
  const CWString runtime = Value(arguments, "-runtime");
  if (runtime.empty()) return ERROR_VERSION_EMPTY;
  context.runtime = runtime;
  context.secureLaunchMode = SECURE_LAUNCH_FORCED;
  // Blanks alone count as no folder, as for the INSTALLDIR settings.
  CWString installDir = Value(arguments, "-INSTALLDIR");
  installDir.Trim();
  if (!installDir.empty()) {
    installDir.AddTrailingSeparator();
    SetInstallDir(context, installDir);
  }
  Log(1, L"INSTALLDIR %s\n", EscapeControls(installDir));
  if (const CWString platform = Value(arguments, "-plat"); !platform.empty()) {
    SetClientPlatform(context, platform);
  }
  Log(1, L"DefaultPlatformStr %s\n", EscapeControls(context.clientPlatform));
  return ERROR_NONE;
}

// Step of the action word: nothing when the parse goes on to the server URL, else its result.
std::optional<int> ReadAction(LauncherContext& context, const Arguments& arguments,
                              const std::string& word) {
  if (word.empty()) return std::nullopt;
  const bool withUrl = HasOption(arguments, "-url");
  if (word == "launch" || word == "seclaunch") {
    context.PrintHttpsSettings();
    context.action = ACTION_LAUNCH;
    context.launchRequested = true;
    if (word == "seclaunch") context.secureLaunchMode = SECURE_LAUNCH_FORCED;
    const CWString profile = Value(arguments, "-profileid");
    if (profile.empty()) return ERROR_PROFILEID;
    context.profileId = profile;
    ReadLaunchOptions(context, arguments);
    return std::nullopt;
  }
  if (word == "resume" || word == "join") {
    context.PrintHttpsSettings();
    context.action = word == "resume" ? ACTION_RESUME : ACTION_JOIN;
    context.launchRequested = true;
    TakeGiven(arguments, "-sessionid", context.sessionId);
    return std::nullopt;
  }
  if (word == "cleanup") {
    context.action = ACTION_CLEANUP;
    return ERROR_NONE;
  }
  if (word == "verify") {
    context.PrintHttpsSettings();
    context.action = ACTION_VERIFY;
    return std::nullopt;
  }
  if (word == "serverlauncherversion" ||
      ((word == "launcherversion" || word == "cachedversion") && withUrl)) {
    context.PrintHttpsSettings();
    context.action = ACTION_SERVERLAUNCHERVERSION;
    context.launchRequested = false;
    return std::nullopt;
  }
  if (word == "locallauncherversion" || word == "launcherversion" || word == "cachedversion") {
    context.action = ACTION_LOCALLAUNCHERVERSION;
    context.launchRequested = false;
    return ERROR_NONE;
  }
  if (word == "getlauncherpath") {
    context.action = ACTION_GETLAUNCHERPATH;
    context.launchRequested = false;
    return ERROR_NONE;
  }
  if (word == "serverlauncherdownloadurl") {
    context.PrintHttpsSettings();
    context.action = HasOption(arguments, "-get") ? ACTION_SERVERLAUNCHERDOWNLOAD
                                                  : ACTION_SERVERLAUNCHERDOWNLOADURL;
    context.launchRequested = false;
    return std::nullopt;
  }
  if (word == "createshortcut") {
    context.action = ACTION_CREATESHORTCUT;
    ReadShortcutOptions(context, arguments);
    return std::nullopt;
  }
  if (word == "secureextract") {
    context.action = ACTION_SECUREEXTRACT;
    return ReadSecureExtractOptions(context, arguments);
  }
  // Node and node-group selection come only through launch links.
  return ERROR_ACTION;
}

void ReadServerUrl(LauncherContext& context, const CWString& url) {
  context.serverUrl = url;
  const UrlParts parts = ParseUrl(WideToUtf8(url));
  context.serverScheme = parts.scheme;
  context.serverHost = parts.host;
  context.serverPort = parts.port;
  context.connectionMode = context.serverScheme.CompareNoCase(L"https") == 0 ? L"s" : L"h";
  ApplyDefaultServerPort(context);
}

// Whether `value` is what the user gave: the arguments' decoding put U+FFFD in place of bytes
// that are not UTF-8, so a value holding one must be among the arguments' own bytes.
bool GivenAsUtf8(const CWString& value) {
  if (value.find(L'\uFFFD') == CWString::npos) return true;
  const std::string bytes = WideToUtf8(value);
  const std::vector<std::string>& given = platform::ArgumentBytes();
  return std::find(given.begin(), given.end(), bytes) != given.end();
}

// A value sent inside a header line: CR or LF would end the line and start one of the
// sender's choosing, NUL would cut it, any other control character but TAB would reach the
// server raw, and a byte that is not UTF-8 would reach it as U+FFFD, another value than the
// one given.
bool UnfitForHeader(const CWString& value) {
  const bool control = std::any_of(value.begin(), value.end(),
                                   [](wchar_t c) { return (c < 0x20 && c != L'\t') || c == 0x7F; });
  return control || !GivenAsUtf8(value);
}

// The launcher's own proxy, the client's proxy and the proxy header tokens.
int ReadProxies(LauncherContext& context, const Arguments& arguments, const CWString& url) {
  const CWString launcherProxy = Value(arguments, "-launcherproxyurl");
  if (launcherProxy.empty()) {
    ConfigureLauncherProxy(context, url);
  } else {
    if (!ApplyLauncherProxyUrl(context, launcherProxy, url)) {
      return ERROR_LAUNCHERPROXYHOST_INVALID;
    }
    ApplyProxyCredentialsFromEnv(context);
  }

  // The client reads its proxy from the environment it inherits.
  CWString clientProxy = Value(arguments, "-proxyurl");
  if (!clientProxy.empty()) {
    if (clientProxy.CompareNoCase(L"none") == 0) clientProxy = L"direct://";
    if (clientProxy.CompareNoCase(L"http://") == 0 || clientProxy.CompareNoCase(L"https://") == 0) {
      return ERROR_PROXYHOST_INVALID;
    }
    SetEnvString(L"QOR_PROXY", clientProxy);
  }

  if (const CWString headers = Value(arguments, "-proxyheaderauth"); !headers.empty()) {
    if (UnfitForHeader(headers)) return ERROR_PROXYHEADERAUTH_INVALID;
    context.SetProxyHeaderAuthList(headers);
    SetEnvString(L"QOR_PROXY_HEADERAUTH", headers);
  }
  return ERROR_NONE;
}

int ReadAutoRegistration(LauncherContext& context, const Arguments& arguments) {
  TakeGiven(arguments, "-fullname", context.fullName);
  TakeGiven(arguments, "-email", context.email);
  if (!context.fullName.empty() && context.email.empty()) return ERROR_AUTOREGISTER_EMAIL_EMPTY;
  if (context.fullName.empty() && !context.email.empty()) {
    return ERROR_AUTOREGISTER_FULLNAME_EMPTY;
  }
  return ERROR_NONE;
}

// The first authentication that applies: API keys, header tokens, Kerberos, user name.
int ReadAuthentication(LauncherContext& context, const Arguments& arguments) {
  if (HasOption(arguments, "-keyauth") || !context.apiKey.empty()) {
    const CWString keys = Value(arguments, "-keyauth");
    if (keys.empty()) return ERROR_NONE;
    if (UnfitForHeader(keys)) return ERROR_KEYAUTH_INVALID;
    context.basicAuth = false;
    context.headerAuth = false;
    context.SetApiKey(keys);
    return ERROR_NONE;
  }
  if (HasOption(arguments, "-headerauth")) {
    const CWString tokens = Value(arguments, "-headerauth");
    if (tokens.empty()) return ERROR_NONE;
    if (UnfitForHeader(tokens)) return ERROR_HEADERAUTH_INVALID;
    context.basicAuth = false;
    context.headerAuth = true;
    context.SetHeaderAuthList(tokens);
    return ERROR_NONE;
  }
  context.headerAuth = false;
  if (context.kerberosAuth) {
    context.basicAuth = false;
    return ERROR_NONE;
  }
  context.basicAuth = true;
  const std::string user = GetOptionValue(arguments, "-username");
  const std::string secret = GetOptionValue(arguments, "-password");
  context.SetUserName(CWString(user));
  context.SetPassword(CWString(secret));
  // A shortcut is made without credentials; it asks for them when it runs.
  if (context.action == ACTION_CREATESHORTCUT) {
    if (context.userName.empty()) context.basicAuth = false;
    return ERROR_NONE;
  }
  if (!context.userName.empty() && !context.password.empty()) return ERROR_NONE;
  PromptCredentials(context, user, secret);
  return !context.userName.empty() && !context.password.empty() ? ERROR_NONE
                                                                : ERROR_CREDENTIALS_NEEDED;
}

// What follows the action word: server URL, proxies, auto-registration and authentication.
int ReadConnection(LauncherContext& context, const Arguments& arguments) {
  if (HasOption(arguments, "-url")) {
    const CWString url = Value(arguments, "-url");
    if (!url.empty()) ReadServerUrl(context, url);
    // The credentials below are the user's for this server alone: a launch reply may send the
    // run on to another.
    context.credentialOrigin = UrlOrigin(WideToUtf8(GetServerBaseUrl(context, true)));
    if (const int proxies = ReadProxies(context, arguments, url); proxies != ERROR_NONE) {
      return proxies;
    }
  } else if (context.action != ACTION_CREATESHORTCUT) {
    return ERROR_URL;
  }

  // The server's launcher version and package need no authentication.
  if (context.action == ACTION_SERVERLAUNCHERVERSION ||
      context.action == ACTION_SERVERLAUNCHERDOWNLOADURL ||
      context.action == ACTION_SERVERLAUNCHERDOWNLOAD) {
    return ERROR_NONE;
  }
  if (context.autoRegister && context.action != ACTION_CREATESHORTCUT) {
    if (const int registration = ReadAutoRegistration(context, arguments);
        registration != ERROR_NONE) {
      return registration;
    }
  }
  return ReadAuthentication(context, arguments);
}

}  // namespace

bool HasUnfitHeaderValue(int argc, wchar_t** argv) {
  const Arguments arguments = ArgsToUtf8(argc, argv);
  for (const char* option : {"-keyauth", "-headerauth", "-proxyheaderauth"}) {
    if (UnfitForHeader(Value(arguments, option))) return true;
  }
  return false;
}

int ParseCommandLine(LauncherContext& context, int argc, wchar_t** argv) {
  InitPlatforms(context);
  context.action = ACTION_NONE;
  if (!InitHttp(context, context.httpInitialised)) return ERROR_CURL;
  context.jsonHooks = {std::malloc, std::free};
  cJSON_Hooks hooks = {context.jsonHooks.allocate, context.jsonHooks.free};
  cJSON_InitHooks(&hooks);

  const Arguments arguments = ArgsToUtf8(argc, argv);
  if (!HasOption(arguments, "-action")) return ERROR_ACTION;
  context.commandLineMode = true;
  const std::string word = GetOptionValue(arguments, "-action");
  context.autoRegister = HasOption(arguments, "-autoregister");
  if (HasOption(arguments, "-weblogin")) context.webLogin = true;

  if (const std::optional<int> result = ReadAction(context, arguments, word)) return *result;
  return ReadConnection(context, arguments);
}
