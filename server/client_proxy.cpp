// The client's proxy variables: its own proxy, credentials shared with the launcher's proxy,
// and the launcher's proxy.
#include "server/client_proxy.h"

#include <curl/curl.h>

#include "context/launcher_context.h"
#include "foundation/control_escaping.h"
#include "foundation/decimal_int.h"
#include "foundation/environment_helpers.h"
#include "foundation/log_write.h"
#include "foundation/url_splitting.h"
#include "server/credential_masking.h"
#include "server/launcher_proxy.h"

namespace {

CWString PairForLog(const LauncherContext& context, const CWString& text) {
  return EscapeControls(MaskCredentials(context, text, false));
}

// Where the user of a URL ends in its text: after "://" and the user.
size_t UserEnd(const CWString& value, const CWString& user) {
  const int mark = value.Find(L"://");
  return (mark < 0 ? 0 : static_cast<size_t>(mark) + 3) + user.size();
}

// Puts the launcher's proxy credentials into the client's proxy URL `value` when both name the
// same proxy and the client has none of its own.
void PassOnLauncherCredentials(LauncherContext& context, CWString& value) {
  const UrlParts parts = ParseUrl(WideToUtf8(value));
  if (parts.scheme.CompareNoCase(L"direct") == 0) return;
  if (ProxyTypeForScheme(parts.scheme, context.httpsDefault) != context.proxyType ||
      CWString(Utf8ToWide(context.proxyHost)).CompareNoCase(parts.host.c_str()) != 0) {
    return;
  }
  CWString credentials;
  if (!parts.password.empty()) {
    // The client's own password stands; none of the launcher's is added.
  } else if (!parts.user.empty()) {
    // A user without a password gets the launcher's password only when it is the same user.
    const size_t userEnd = UserEnd(value, parts.user);
    if (parts.user.CompareNoCase(context.proxyUser.c_str()) == 0 &&
        !context.proxyPassword.empty() && userEnd < value.size() && value[userEnd] == L'@') {
      Log(1, L"Providing matching proxy authentication for client launch\n");
      value.insert(userEnd, L":" + context.proxyPassword);
      credentials = parts.user + L":" + context.proxyPassword;
    }
  } else if (context.HasProxyCredentials()) {
    Log(1, L"Providing matching proxy authentication for client launch\n");
    const CWString pair = context.proxyUser + L":" + context.proxyPassword;
    if (value.Find(L"://") < 0) {
      value = pair + L"@" + value;
    } else {
      value.Replace(L"://", (L"://" + pair + L"@").c_str());
    }
    credentials = pair;
  }
  if (!credentials.empty()) {
    Log(1, L"Setting for client launch QOR_PROXY_CRED = %s\n",
        PairForLog(context, credentials).c_str());
    SetEnvString(L"QOR_PROXY_CRED", credentials);
  }
  Log(1, L"Setting for client launch QOR_PROXY = %s\n", UrlForLog(context, value).c_str());
  SetEnvString(L"QOR_PROXY", value);
  Log(1, L"Checking value now QOR_PROXY = %s\n",
      UrlForLog(context, GetEnvString(L"QOR_PROXY")).c_str());
}

const wchar_t* SchemeOfType(int type) {
  switch (type) {
    case CURLPROXY_HTTPS:
      return L"https";
    case CURLPROXY_SOCKS4:
      return L"socks4";
    case CURLPROXY_SOCKS5:
      return L"socks5";
    case CURLPROXY_SOCKS4A:
      return L"socks4a";
    case CURLPROXY_SOCKS5_HOSTNAME:
      return L"socks5h";
    default:
      return L"http";
  }
}

}  // namespace

void ConfigureClientProxy(LauncherContext& context) {
  CWString value = GetEnvString(L"QOR_PROXY");
  const CWString credentials = GetEnvString(L"QOR_PROXY_CRED");
  if (!value.empty()) {
    Log(1, L"Existing QOR_PROXY = %s\n", UrlForLog(context, value).c_str());
  } else {
    value = context.clientProxyFromUrl;
    Log(1, L"From Server QOR_PROXY = %s\n", UrlForLog(context, value).c_str());
    if (value.CompareNoCase(L"none") == 0) value = L"direct://";
    SetEnvString(L"QOR_PROXY", value);
  }
  if (!value.empty() && credentials.empty()) PassOnLauncherCredentials(context, value);

  if (context.proxyHost.empty()) return;
  CWString launcherProxy = SchemeOfType(context.proxyType);
  launcherProxy += L"://";
  if (context.HasProxyCredentials()) {
    launcherProxy += Utf8ToWide(context.GetProxyCredentials()) + L"@";
  }
  launcherProxy.AppendFormat(L"%s:%d", Utf8ToWide(context.proxyHost).c_str(),
                             ReadDecimalInt(context.proxyPort));
  Log(1, L"Setting for LAUNCHER_PROXY = %s\n", UrlForLog(context, launcherProxy).c_str());
  SetEnvString(L"LAUNCHER_PROXY", launcherProxy);
}
