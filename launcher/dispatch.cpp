// Routing of a run; until it lands every run ends as invalid parameters.
#include "launcher/dispatch.h"

#include "launcher/launcher_context.h"
#include "launcher/program_end.h"

int Dispatch(int, wchar_t**, LauncherContext& context) {
  context.EndRun();
  LogTrailer();
  return 87;
}
