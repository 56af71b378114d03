// Seam until shortcuts land.
#include "session/shortcuts.h"

#include "foundation/log_write.h"

int CreateShortcutAction(LauncherContext&, CWString& message) {
  message.clear();
  Log(1, L"%s\n", L"CreateShortcutAction is not available yet.");
  return 2;
}
