// End of run: trailer and exit.
#include "context/program_end.h"

#include "context/launcher_context.h"
#include "foundation/log_write.h"
#include "platform/process.h"

void LogTrailer() {
  g_LogWrite.WriteFormat(L"Complete\r\n");
  g_LogWrite.WriteFormat(L"===============================\r\n");
}

void ExitWithCode(int code) {
  // ExitNow never returns, so the HTTP library's global state is ended and the trailer logged
  // before it.
  GetLauncherContext().EndRun();
  LogTrailer();
  platform::ExitNow(code);
}
