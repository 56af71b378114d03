// Seam until registration lands.
#include "session/auto_registration.h"

#include "foundation/log_write.h"

int AutoCreateUser(LauncherContext&) {
  Log(1, L"%s\n", L"AutoCreateUser is not available yet.");
  return 0;
}
