// Seam until the HTTP start lands.
#include "launcher/http_environment.h"

#include "launcher/log_setup.h"

void SaveAndClearHttpEnvironment() {
  Log(1, L"%s\n", L"SaveAndClearHttpEnvironment is not available yet.");
}
