// The launcher's own proxy: the proxy type of a URL's scheme, a proxy URL applied to the
// context, the decision made once per run, the system's proxy and credentials from outside.
#pragma once

#include "foundation/wide_string.h"

class LauncherContext;

// Unless proxyApplied or proxyDecided: applies QORLAUNCHER_PROXY ("none", any case, is
// direct), else the link's qorlauncher_proxy, for `targetUrl` and sets proxyApplied when one
// was not empty; then ApplyProxyCredentialsFromEnv.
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

// Unless proxyDecided, the system's proxy for `url`: its type, host and port, and its user and
// password where not empty; none found or "direct://": proxy host, port and credentials emptied
// and "scheme '...'  => direct" logged. The answer is logged masked.
void ResolveSystemProxy(LauncherContext& context, const CWString& url);

// Proxy credentials from QORLAUNCHER_PROXY_CRED ("user:password"): both taken when no proxy
// user is set, only the password for the same user (any case), nothing when both are set.
void ApplyProxyCredentialsFromEnv(LauncherContext& context);
