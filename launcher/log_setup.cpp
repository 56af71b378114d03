// Log set-up at start: folder, file name, line prefix and banner.
#include "launcher/log_setup.h"

#include "context/launcher_context.h"
#include "foundation/log_write.h"
#include "platform/process.h"
#include "session/storage_folders.h"

void InitLog(LauncherContext& context) {
  EnsureStorageFolders(context, false, L"");
  const CWString& module = context.modulePath;
  CWString logPath = context.configStorageFolder;
  AddTrailingSeparator(logPath);
  logPath.append(LogFileName(module.substr(module.ReverseFind(L'/') + 1)));
  g_LogWrite.path = logPath;

  CWString pid;
  pid.Format(L"%08d", platform::ProcessId());
  g_LogWrite.prefix.Format(L"[%s::%%timestamp%%]", pid);

  CWString time;
  GetTimeText(time);
  CWString banner;
  banner.Format(L"%s Starting pid [%s] at %s\n", L"Velantis Client Launcher", pid, time);
  // One write for both lines, so the banner is never split by another run's records.
  banner.append(L"===============================\n");
  g_LogWrite.Write(banner);
}
