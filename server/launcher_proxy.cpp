// The launcher proxy: scheme types, proxy URLs, and the seams of the per-run decision.
#include "server/launcher_proxy.h"

#include <curl/curl.h>

#include "context/launcher_context.h"
#include "foundation/log_write.h"
#include "foundation/url_splitting.h"

namespace {

void ClearProxy(LauncherContext& context) {
  context.proxyHost.clear();
  context.proxyPort.clear();
  context.SetProxyUser(CWString());
  context.SetProxyPassword(CWString());
}

}  // namespace

void ConfigureLauncherProxy(LauncherContext&, const CWString&) {}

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
  const UrlParts url = ParseUrl(WideToUtf8(value));
  context.proxyHost = CAString(url.host);
  context.proxyPort = url.port;
  if (url.scheme.CompareNoCase(L"direct") == 0) {
    context.proxyDecided = true;
    ClearProxy(context);
    return true;
  }
  if (url.scheme.CompareNoCase(L"system") == 0) {
    ResolveSystemProxy(context, targetUrl);
    return true;
  }
  context.proxyDecided = true;
  context.proxyType = ProxyTypeForScheme(url.scheme, context.httpsDefault);
  context.SetProxyUser(url.user);
  context.SetProxyPassword(url.password);
  return !context.proxyHost.empty();
}

void ResolveSystemProxy(LauncherContext& context, const CWString&) {
  if (context.proxyDecided) return;
  ClearProxy(context);
  Log(1, L"scheme ''  => direct\n");
}

void ApplyProxyCredentialsFromEnv(LauncherContext&) {}
