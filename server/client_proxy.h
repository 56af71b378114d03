// The proxy settings handed to the started client through the environment it inherits.
#pragma once

class LauncherContext;

// Sets QOR_PROXY (else the link's qor_proxy, "none" as "direct://", empty removed),
// QOR_PROXY_CRED (the launcher's credentials when the client's proxy is the launcher's and
// none are set) and LAUNCHER_PROXY (when the launcher has a proxy) in this process's
// environment for the client about to be started.
void ConfigureClientProxy(LauncherContext& context);
