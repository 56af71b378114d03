// The default server port shared by the launch link and the command line.
#include "link/server_port.h"

#include "context/launcher_context.h"
#include "foundation/decimal_int.h"

bool ApplyDefaultServerPort(LauncherContext& context) {
  if (!context.serverPort.empty() && ReadDecimalInt(context.serverPort) > 0) return false;
  if (context.serverScheme == L"https") context.serverPort = L"443";
  if (context.serverPort.empty() || ReadDecimalInt(context.serverPort) == 0) {
    context.serverPort = L"80";
  }
  return true;
}
