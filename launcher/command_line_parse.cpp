// Seam until the command-line parse lands.
#include "launcher/command_line_parse.h"

#include "foundation/log_write.h"

int ParseCommandLine(LauncherContext&, int, wchar_t**) {
  Log(1, L"%s\n", L"ParseCommandLine is not available yet.");
  return ERROR_ACTION;
}
