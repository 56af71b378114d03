// Seam until the launch request lands.
#include "session/launch_request.h"

#include "launcher/log_setup.h"

int RequestLaunch(LauncherContext&) {
  Log(1, L"%s\n", L"RequestLaunch is not available yet.");
  return 0;
}
