// Seam until browser registration lands.
#include "session/browser_registration.h"

#include "foundation/log_write.h"

int RegisterBrowsers() {
  Log(1, L"%s\n", L"RegisterBrowsers is not available yet.");
  return 1;
}
