// Seam until the credentials dialogs land.
#include "session/credentials_dialog.h"

#include "launcher/log_setup.h"

int ShowCredentialsDialog(const void*, bool) {
  Log(1, L"%s\n", L"ShowCredentialsDialog is not available yet.");
  return 2;
}
