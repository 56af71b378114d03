// Seam until the launcher proxy lands.
#include "server/launcher_proxy.h"

void ConfigureLauncherProxy(LauncherContext&, const CWString&) {}
