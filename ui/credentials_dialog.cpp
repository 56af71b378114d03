// Seam until the credentials dialogs land.
#include "ui/credentials_dialog.h"

#include "foundation/log_write.h"

int ShowCredentialsDialog(const void*, bool) {
  Log(1, L"%s\n", L"ShowCredentialsDialog is not available yet.");
  return 2;
}
