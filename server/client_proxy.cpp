// Seam until the client proxy settings land.
#include "server/client_proxy.h"

void ConfigureClientProxy(LauncherContext&) {}
