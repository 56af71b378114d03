// The proxy settings handed to the started client through the environment it inherits.
//
// Until the client proxy settings land ConfigureClientProxy is a seam that changes nothing, so
// the client inherits the launcher's environment as it is.
#pragma once

class LauncherContext;

// Sets QOR_PROXY, QOR_PROXY_CRED and LAUNCHER_PROXY in this process's environment for the
// client about to be started.
void ConfigureClientProxy(LauncherContext& context);
