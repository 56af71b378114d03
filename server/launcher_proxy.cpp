// The launcher proxy: scheme types, proxy URLs, the per-run decision, the system's proxy and
// the credentials from the environment.
#include "server/launcher_proxy.h"

#include <curl/curl.h>

#include <string>

#include "context/launcher_context.h"
#include "foundation/control_escaping.h"
#include "foundation/environment_helpers.h"
#include "foundation/log_write.h"
#include "foundation/url_splitting.h"
#include "server/credential_masking.h"
#include "server/system_proxy_detection.h"

namespace {

// Empties host, port, user and password only. proxyType, proxyApplied and proxyDecided keep their
// values.
void ClearProxy(LauncherContext& context) {
  context.proxyHost.clear();
  context.proxyPort.clear();
  context.SetProxyUser(CWString());
  context.SetProxyPassword(CWString());
}

// A proxy URL or user:password text from outside as a log line shows it.
CWString ForLog(const LauncherContext& context, const CWString& text, bool urlForm) {
  // Credentials are masked first, then controls are escaped, so the masking sees the raw text.
  return EscapeControls(MaskCredentials(context, text, urlForm));
}

// The log line's name of a system proxy's type.
const wchar_t* SchemeWord(int type, bool httpsScheme) {
  // Used only for the log line. An https scheme that ProxyTypeForScheme turned into plain HTTP,
  // because httpsDefault was off, is named as coerced.
  switch (type) {
    case CURLPROXY_HTTPS:
      return L"https";
    case CURLPROXY_SOCKS5:
      return L"socks5";
    case CURLPROXY_SOCKS5_HOSTNAME:
      return L"socks5h";
    case CURLPROXY_SOCKS4A:
      return L"socks4a";
    case CURLPROXY_SOCKS4:
      return L"socks4";
    default:
      return httpsScheme ? L"http (coerced from HTTPS)" : L"http";
  }
}

}  // namespace

// Returns at once after a proxy value was applied or a decision made. The environment variable
// wins over the server URL's proxy, and "none" (any case) means direct. With no value from either
// source neither flag is set, so a later call looks again. Environment credentials are still
// applied.
void ConfigureLauncherProxy(LauncherContext& context, const CWString& targetUrl) {
  if (context.proxyApplied || context.proxyDecided) return;
  CWString value = GetEnvString(L"QORLAUNCHER_PROXY");
  if (!value.empty()) {
    if (context.verbose) {
      Log(1, L"QORLAUNCHER_PROXY specified: %s\n", ForLog(context, value, true).c_str());
    }
    if (value.CompareNoCase(L"none") == 0) value = L"direct://";
  } else {
    value = context.launcherProxyFromUrl;
    if (context.verbose) {
      Log(1, L"QORLAUNCHER_PROXY specified by Server URL: %s\n",
          ForLog(context, value, true).c_str());
    }
  }
  if (!value.empty()) {
    ApplyLauncherProxyUrl(context, value, targetUrl);
    // Set whenever a value was handled, even when ApplyLauncherProxyUrl returned false or deferred
    // to the system lookup.
    context.proxyApplied = true;
  }
  ApplyProxyCredentialsFromEnv(context);
}

// Example: "SOCKS5H" gives CURLPROXY_SOCKS5_HOSTNAME; "https" with httpsDefault off gives
// CURLPROXY_HTTP; an unknown or empty scheme gives CURLPROXY_HTTP.
int ProxyTypeForScheme(const CWString& scheme, bool httpsDefault) {
  if (scheme.CompareNoCase(L"https") == 0) return httpsDefault ? CURLPROXY_HTTPS : CURLPROXY_HTTP;
  if (scheme.CompareNoCase(L"socks5") == 0) return CURLPROXY_SOCKS5;
  if (scheme.CompareNoCase(L"socks5h") == 0) return CURLPROXY_SOCKS5_HOSTNAME;
  if (scheme.CompareNoCase(L"socks4a") == 0) return CURLPROXY_SOCKS4A;
  if (scheme.CompareNoCase(L"socks4") == 0) return CURLPROXY_SOCKS4;
  return CURLPROXY_HTTP;
}

bool ApplyLauncherProxyUrl(LauncherContext& context, const CWString& value,
                           const CWString& targetUrl) {
  // Host and port are stored before the scheme is checked. A direct scheme then clears them, and a
  // system lookup replaces them or clears them.
  const UrlParts url = ParseUrl(WideToUtf8(value));
  context.proxyHost = CAString(url.host);
  context.proxyPort = url.port;
  if (url.scheme.CompareNoCase(L"direct") == 0) {
    context.proxyDecided = true;
    ClearProxy(context);
    return true;
  }
  // proxyDecided stays unset here and in ResolveSystemProxy, so a later ResolveSystemProxy call
  // looks up again.
  if (url.scheme.CompareNoCase(L"system") == 0) {
    ResolveSystemProxy(context, targetUrl);
    return true;
  }
  context.proxyDecided = true;
  context.proxyType = ProxyTypeForScheme(url.scheme, context.httpsDefault);
  context.SetProxyUser(url.user);
  context.SetProxyPassword(url.password);
  // Only an explicit proxy scheme can return false, and only when it has no host. Its type and
  // credentials are still set.
  return !context.proxyHost.empty();
}

void ResolveSystemProxy(LauncherContext& context, const CWString& url) {
  if (context.proxyDecided) return;
  if (context.verbose) Log(1, L"Check URL %s for proxy\n", UrlForLog(context, url).c_str());
  std::string answer;
  std::string why;
  // A result below 1 means no proxy was found. `why` may give the reason and is logged with its
  // controls escaped.
  if (DetectSystemProxy(WideToUtf8(url), answer, &why) < 1) {
    if (!why.empty()) {
      Log(1, L"System proxy lookup abandoned: %s; no system proxy found.\n",
          EscapeControls(CWString(Utf8ToWide(why))));
    }
    ClearProxy(context);
    Log(1, L"scheme ''  => direct\n");
    return;
  }
  const CWString shown = ForLog(context, Utf8ToWide(answer), true);
  const UrlParts parts = ParseUrl(answer);
  // An answer of "direct" clears the proxy just as a failed lookup does.
  if (parts.scheme.CompareNoCase(L"direct") == 0) {
    ClearProxy(context);
    Log(1, L"scheme '%s'  => direct\n", shown.c_str());
    return;
  }
  context.proxyType = ProxyTypeForScheme(parts.scheme, context.httpsDefault);
  if (context.verbose) {
    Log(1, L"scheme '%s'  => %s\n", shown.c_str(),
        SchemeWord(context.proxyType, parts.scheme.CompareNoCase(L"https") == 0));
  }
  context.proxyHost = CAString(parts.host);
  context.proxyPort = parts.port;
  // Only non-empty parts replace the user and password, so credentials set earlier survive an
  // answer without them.
  if (!parts.user.empty()) context.SetProxyUser(parts.user);
  if (!parts.password.empty()) context.SetProxyPassword(parts.password);
}

void ApplyProxyCredentialsFromEnv(LauncherContext& context) {
  const CWString value = GetEnvString(L"QORLAUNCHER_PROXY_CRED");
  if (value.empty()) return;
  if (context.verbose) {
    Log(1, L"QORLAUNCHER_PROXY_CRED specified: %s\n", ForLog(context, value, false).c_str());
  }
  // The variable is logged even when it is then ignored, because a user and a password are both
  // already set.
  if (!context.proxyUser.empty() && !context.proxyPassword.empty()) return;
  // The text is split at the first colon: "u:p:q" gives user "u" and password "p:q". Without a
  // colon, user and password are both empty.
  const int colon = value.Find(L':');
  const CWString user = colon < 0 ? CWString() : CWString(value.substr(0, colon));
  const CWString password = colon < 0 ? CWString() : CWString(value.substr(colon + 1));
  // A user already set is kept. Its password is replaced only when the variable names the same
  // user, ignoring case; otherwise nothing changes.
  if (!context.proxyUser.empty()) {
    if (context.proxyUser.CompareNoCase(user.c_str()) == 0) {
      context.SetProxyPassword(password);
      if (context.verbose) Log(1, L"Updating proxy credentials\n");
    }
    return;
  }
  // Reached only when no user is set, so both values come from the variable, even when they are
  // empty.
  Log(1, L"Using proxy authentication from env\n");
  context.SetProxyUser(user);
  context.SetProxyPassword(password);
}
