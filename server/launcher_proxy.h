// The launcher's own proxy, decided once per run.
//
// Until the launcher proxy lands this is a seam: the proxy fields stay as they were set, no host
// meaning a direct connection.
#pragma once

#include "foundation/wide_string.h"

class LauncherContext;

// Decides the launcher proxy for `targetUrl` from the environment or the launch link, once.
void ConfigureLauncherProxy(LauncherContext& context, const CWString& targetUrl);
