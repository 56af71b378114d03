// Seam until browser registration lands.
#include "session/browser_registration.h"

#include "launcher/log_setup.h"

int RegisterBrowsers() {
  Log(1, L"%s\n", L"RegisterBrowsers is not available yet.");
  return 1;
}
