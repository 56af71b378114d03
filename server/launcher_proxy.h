// The launcher's own proxy: the proxy type of a URL's scheme, a proxy URL applied to the
// context, and the decision made once per run.
//
// Until the launcher proxy lands ConfigureLauncherProxy, ResolveSystemProxy and
// ApplyProxyCredentialsFromEnv are seams: the first keeps the proxy fields as they were set, the
// second finds no system proxy, the third finds no QORLAUNCHER_PROXY_CRED.
#pragma once

#include "foundation/wide_string.h"

class LauncherContext;

// Decides the launcher proxy for `targetUrl` from the environment or the launch link, once.
void ConfigureLauncherProxy(LauncherContext& context, const CWString& targetUrl);

// The libcurl proxy type of a scheme (any case): https 2 with `httpsDefault`, else 0; socks5 5,
// socks5h 7, socks4a 6, socks4 4; any other, none included, 0.
int ProxyTypeForScheme(const CWString& scheme, bool httpsDefault);

// Applies a proxy URL: proxyHost and proxyPort from it, then by its scheme (any case) "direct"
// decides a direct connection with empty credentials, "system" asks ResolveSystemProxy for
// `targetUrl`, any other decides that proxy with its type and the URL's credentials. False when
// that proxy names no host.
bool ApplyLauncherProxyUrl(LauncherContext& context, const CWString& value,
                           const CWString& targetUrl);

// Unless proxyDecided, the system's proxy for `url`; none found: proxy host, port and
// credentials emptied and "scheme ''  => direct" logged.
void ResolveSystemProxy(LauncherContext& context, const CWString& url);

// Proxy credentials from QORLAUNCHER_PROXY_CRED.
void ApplyProxyCredentialsFromEnv(LauncherContext& context);
