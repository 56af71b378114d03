// A launch link's meaning: the action, server address, version, launch values, credentials and
// proxies it puts into the context, and the summary it prints.
#include <utility>

#include "context/launcher_context.h"
#include "foundation/contained_path.h"
#include "foundation/control_escaping.h"
#include "foundation/log_write.h"
#include "foundation/url_splitting.h"
#include "link/http_start.h"
#include "link/install_settings.h"
#include "link/launch_link_parse.h"
#include "link/link_masking.h"
#include "link/platforms.h"
#include "link/server_port.h"
#include "platform/console.h"

namespace {

// The first element of a split value; "" when there is none.
CWString FirstPart(const std::vector<CWString>& parts) {
  return parts.empty() ? CWString() : parts.front();
}

// The value comes from the link: its control characters are escaped.
void WriteLine(const CWString& label, const CWString& value) {
  platform::WriteStdout(WideToUtf8(label + EscapeControls(value) + L"\n"));
}

// Scheme, host and port of a URL in the context's fields.
void TakeServerParts(LauncherContext& context, const CWString& url) {
  // ParseUrl takes UTF-8, so the URL is converted first; all three fields are replaced with
  // whatever the parse gives, empty parts included.
  const UrlParts parts = ParseUrl(WideToUtf8(url));
  context.serverScheme = parts.scheme;
  context.serverHost = parts.host;
  context.serverPort = parts.port;
}

// Any case of "https" gives "s"; every other scheme, "" included, gives "h". SetServerAddress
// compares the mode with "S" ignoring case, so "s" reads as secure there.
CWString ModeForScheme(const CWString& scheme) {
  return scheme.CompareNoCase(L"https") == 0 ? L"s" : L"h";
}

enum class PathResult { Accepted, Refused };

// A refusal that names the part of the link at fault, kept for the caller to show.
PathResult Refuse(LauncherContext& context, const CWString& cause) {
  // Overwrites any earlier cause. ParseProtocolUrl clears linkRefusal before each parse, so after
  // a refused parse it holds that parse's cause.
  context.linkRefusal = cause;
  return PathResult::Refused;
}

PathResult RefuseMissing(LauncherContext& context, const wchar_t* key) {
  CWString cause;
  return Refuse(context, cause.Format(L"The link has no %s value.\n", key));
}

// Reads the action from the path and applies its further effects; a refusal keeps what was
// set so far.
PathResult ApplyPath(LauncherContext& context, const CWString& link) {
  // urlParams must already hold this link's split; ParseProtocolUrl fills it before calling here.
  // The action is set before the checks, so a refused link still leaves its action and any fields
  // copied so far in the context.
  const LaunchUrlParams& params = context.urlParams;
  std::wstring_view path = params.path;
  // Only one leading "/" is dropped, so "/launch" and "launch" match but "//launch" does not;
  // every comparison below is case-sensitive.
  if (path.starts_with(L'/')) path.remove_prefix(1);
  CWString cause;

  if (path == L"launch") {
    context.action = ACTION_URL_LAUNCH;
    // urlParam1 was copied from the link before this call. The checks run in this order: param1=,
    // requires=, protocol=. An empty requires= passes and leaves runtime empty.
    if (context.urlParam1.empty()) return RefuseMissing(context, L"param1=");
    // The runtime names a cache file and a download target, and any web page can send a link.
    const CWString& required = params.requiredRuntime;
    if (!required.empty() && !IsPlainFileName(required)) {
      Log(1, L"Launch link refused: requires= is not a plain file name.\n");
      return Refuse(context, cause.Format(L"The link's requires= value \"%s\" is not a plain "
                                          L"file name.\n",
                                          EscapeControls(required)));
    }
    context.expectedManifestHash = FirstPart(params.param2Parts);
    context.runtime = required;
    context.urlExtraParams = params.unknownItems;
    if (params.protocol.empty()) return RefuseMissing(context, L"protocol=");
    context.PrintHttpsSettings();
    return PathResult::Accepted;
  }
  if (path == L"verify") {
    if (params.subaction.empty()) {
      context.action = ACTION_VERIFY;
      context.urlExtraParams = params.unknownItems;
      if (params.protocol.empty()) return RefuseMissing(context, L"protocol=");
    } else if (params.subaction == L"shortcut") {
      context.action = ACTION_CREATESHORTCUT;
      context.profileId = params.profileId;
      context.urlExtraParams = params.unknownItems;
    } else {
      Log(1, L"Unknown verify subaction %s", EscapeControls(params.subaction));
      return Refuse(context, cause.Format(L"The link's subaction= value \"%s\" is not "
                                          L"\"shortcut\".\n",
                                          EscapeControls(params.subaction)));
    }
    context.PrintHttpsSettings();
    return PathResult::Accepted;
  }
  if (path == L"cleanup") {
    context.action = ACTION_CLEANUP;
    context.urlExtraParams = params.unknownItems;
    // Cleanup needs protocol= but logs no HTTPS settings.
    return params.protocol.empty() ? RefuseMissing(context, L"protocol=") : PathResult::Accepted;
  }
  if (path == L"selectnode" || path == L"selectnodegroup") {
    context.action = path == L"selectnode" ? ACTION_SELECTNODE : ACTION_SELECTNODEGROUP;
    context.selectionProfileId = params.profileId;
    context.selectionSessionId = params.sessionId;
    context.selectionLanguage = params.dashLanguage;
    context.urlExtraParams = params.unknownItems;
    if (params.profileId.empty()) return RefuseMissing(context, L"profileid=");
    context.PrintHttpsSettings();
    return PathResult::Accepted;
  }
  if (path == L"shortcut") {
    context.action = ACTION_CREATESHORTCUT;
    context.profileId = params.profileId;
    context.urlExtraParams = params.unknownItems;
    return PathResult::Accepted;
  }
  // A command line that start-up joined into one text begins with "-".
  if (link.starts_with(L'-')) return Refuse(context, L"A command line is no link.\n");
  context.urlExtraParams = params.unknownItems;
  // An unknown path is refused only in a child launch, which also clears the action. Otherwise it
  // is accepted with the action left as it was, and ParseProtocolUrl prints no summary when that
  // is ACTION_NONE.
  if (context.childLaunch) {
    context.action = ACTION_NONE;
    return Refuse(context, cause.Format(L"The link's action \"%s\" is none of launch, verify, "
                                        L"cleanup, selectnode, selectnodegroup and shortcut.\n",
                                        EscapeControls(CWString(path))));
  }
  return PathResult::Accepted;
}

// Takes scheme, host and port from the site URL or the link, then sets the default port.
void SetServerAddress(LauncherContext& context) {
  if (!context.siteUrl.empty()) {
    TakeServerParts(context, context.siteUrl);
    context.connectionMode = ModeForScheme(context.serverScheme);
    if (context.siteUrl.ends_with(L'/')) context.siteUrl.pop_back();
  } else {
    // Without a site URL, the mode from protocol part 0 decides. "S" in any case gives https; "D"
    // gives http with uiBasePath set; anything else gives plain http. The port is the link's own.
    const bool secure = context.connectionMode.CompareNoCase(L"S") == 0;
    const bool alternativeBase = context.connectionMode.CompareNoCase(L"D") == 0;
    context.serverScheme = secure ? L"https" : L"http";
    context.uiBasePath = alternativeBase;
    context.serverPort = context.urlParams.port;
  }
  // When ApplyDefaultServerPort reports true, serverPort as it then stands is copied back into
  // urlParams.port, which PrintLaunchUrl shows as WebPort.
  if (ApplyDefaultServerPort(context)) context.urlParams.port = context.serverPort;
}

}  // namespace

bool LauncherContext::InitFromUrl(CWString link) {
  InitPlatforms(*this);
  // httpInitialised is passed as the skip flag, so the first call starts the library's global
  // state and later calls only make a fresh handle. Platforms are chosen again on every call.
  if (!InitHttp(*this, httpInitialised)) {
    linkRefusal = L"The HTTP library could not be started.\n";
    return false;
  }
  return ParseProtocolUrl(link);
}

bool LauncherContext::ParseProtocolUrl(const CWString& link) {
  // Everything up to the ApplyPath call is set even when the link is refused: serverHost,
  // serverUrl, the required version, urlParam1 and secureLaunchUrl always reflect the last link.
  linkRefusal.clear();
  uiBasePath = false;
  urlParams = ParseLaunchUrl(link);
  serverHost = urlParams.host;
  serverUrl = link;
  VersionNumber required;
  required.Parse(urlParams.version);
  SetRequiredLauncherVersion(*this, std::move(required));
  urlParam1 = urlParams.param1;
  // The scheme must equal "qorsr12" exactly; "QORSR12" does not mark a secure-launch link.
  secureLaunchUrl = urlParams.scheme == L"qorsr12";

  if (ApplyPath(*this, link) == PathResult::Refused) return false;

  connectionMode = DecodeConnectionMode(urlParams);
  // A user name already in the context is kept; only an empty one is taken from protocol part 1.
  if (userName.empty()) userName = DecodeUserName(urlParams);
  tokenPart = DecodeTokenPart(urlParams);
  loginPart = DecodeLoginPart(urlParams);
  xSessionId = DecodeXSessionId(urlParams);
  // siteUrl must be decoded before SetServerAddress, which reads it and may replace the serverHost
  // taken from the raw link.
  siteUrl = DecodeSiteUrl(urlParams);
  SetServerAddress(*this);
  clientProxyFromUrl = DecodeClientProxy(urlParams);
  launcherProxyFromUrl = DecodeLauncherProxy(urlParams);

  if (action != ACTION_NONE) {
    platform::WriteStdout("\n");
    platform::FlushConsole();
    PrintLaunchUrl(urlParams);
  }
  return true;
}

void LauncherContext::PrintLaunchUrl(const LaunchUrlParams& params) const {
  // The test uses the decoded siteUrl, but the undecoded link values are printed; the protocol
  // value is never printed.
  if (!siteUrl.empty()) {
    WriteLine(L"SITE URL: ", debugVerbose ? params.siteUrl : MaskLinkUrlValue(params.siteUrl));
  } else {
    WriteLine(L"Protocol: ", params.scheme);
    WriteLine(L"Host: ", params.host);
    WriteLine(L"WebPort: ", params.port);
  }
  WriteLine(L"Action: ", params.path);
  WriteLine(L"LauncherVersion: ", params.version);
  WriteLine(L"Param1: ", params.param1);
  WriteLine(L"Param2: ", params.param2);
  WriteLine(L"ParamUnknown: ", params.unknownItems);
  platform::WriteStdout("\n");
  platform::FlushConsole();
}

void LauncherContext::PrintHttpsSettings() const {
  // The verbose line reads the setting again and shows its whole value, not only the low byte that
  // InitHttp tests.
  if (verbose) {
    Log(1, L"QORLAUNCHER_HTTPSDEFAULT specified: %d\n",
        static_cast<int>(ReadLauncherDword("QORLAUNCHER_HTTPSDEFAULT", 1)));
  }
  // httpsDefault set (its default) logs "https coercion disabled"; cleared, it logs "enabled".
  Log(1, httpsDefault ? L"https coercion disabled.\n" : L"https coercion enabled.\n");
  Log(1, L"QORAllowLegacyRenegotiation => %d\n", allowLegacyRenegotiation ? 1 : 0);
}

CWString LauncherContext::LinkForLog(const CWString& text) const {
  return MaskLinkSecrets(text, debugVerbose);
}

void LauncherContext::SetServerUrl(CWString url, CWString scheme, CWString host, CWString port) {
  uiBasePath = false;
  serverUrl = std::move(url);
  // A non-empty scheme or host makes all three given parts the server's, an empty port included;
  // with both empty, they come from parsing the URL. Either way, the connection mode then follows
  // the scheme.
  if (!scheme.empty() || !host.empty()) {
    serverScheme = std::move(scheme);
    serverHost = std::move(host);
    serverPort = std::move(port);
  } else {
    TakeServerParts(*this, serverUrl);
  }
  connectionMode = ModeForScheme(serverScheme);
}
