// Seam until the server version request lands.
#include "runtime/server_launcher_version.h"

#include "foundation/log_write.h"

int GetServerLauncherVersion(LauncherContext&, CWString*) {
  Log(1, L"%s\n", L"GetServerLauncherVersion is not available yet.");
  return -1;
}
