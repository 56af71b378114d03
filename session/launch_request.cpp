// Seam until the launch request lands.
#include "session/launch_request.h"

#include "foundation/log_write.h"

int RequestLaunch(LauncherContext&) {
  Log(1, L"%s\n", L"RequestLaunch is not available yet.");
  return 0;
}
