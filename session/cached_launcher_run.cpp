// Cached launcher run: start, wait, pass the exit status on.
#include "session/cached_launcher_run.h"

#include "context/folder_refusal.h"
#include "context/launcher_context.h"
#include "foundation/argument_quoting.h"
#include "foundation/control_escaping.h"
#include "foundation/launch_and_wait.h"
#include "foundation/log_write.h"
#include "runtime/launcher_program.h"
#include "runtime/runtime_manifest.h"

namespace {

// The text the child launcher gets after "--": the link quoted as one argument (blanks as
// "%20"), or the command line, whose arguments the pre-scan already quoted.
CWString PassedOnText(const LauncherContext& context) {
  if (!context.launchRequested) return context.urlExtraParams;
  CAString link(context.serverUrl);
  link.Replace(" ", "%20");
  return QuoteArgument(CWString(link));
}

}  // namespace

int RunCachedLauncher(LauncherContext& context) {
  const RuntimeManifest& manifest = GetRuntimeManifest();
  RequireTrustedFolder(manifest.GetCacheFolder());
  const CWString program = CachedLauncherProgramPath(context);
  const CWString arguments = L"--" + PassedOnText(context);

  LaunchAndWait launch;
  launch.SetApplication(program.c_str());
  launch.SetArguments(arguments.c_str());
  launch.SetWorkingDirectory(context.configStorageFolder.c_str());
  launch.SetWait(1, 0);
  const int result = launch.Run();
  if (launch.GetCreateResult() != 0) {
    Log(1, L"qorlauncher (%s) finished. exit status = %d\n", EscapeControls(program), result);
    return result;
  }
  Log(1, L"qorlauncher (%s) could not be started. create process result = %d (Working folder %s)\n",
      EscapeControls(program), result, EscapeControls(launch.workingDirectory));
  return -result;
}
