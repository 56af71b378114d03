// The client start: decode param1, hand the proxy over, start detached, end the run.
#include "session/client_start.h"

#include <curl/curl.h>

#include <string>

#include "context/folder_refusal.h"
#include "context/launcher_context.h"
#include "context/program_end.h"
#include "context/result_text.h"
#include "foundation/control_escaping.h"
#include "foundation/environment_helpers.h"
#include "foundation/launch_and_wait.h"
#include "foundation/log_write.h"
#include "platform/files.h"
#include "runtime/runtime_manifest.h"
#include "server/client_proxy.h"
#include "server/credential_masking.h"
#include "server/rest_endpoints.h"

CWString DecodeClientArguments(const CWString& param1) {
  const CAString bytes(param1);
  int length = 0;
  // The decoding needs no handle, so a run without one still passes the arguments on.
  char* decoded =
      curl_easy_unescape(nullptr, bytes.c_str(), static_cast<int>(bytes.size()), &length);
  if (decoded == nullptr) return CWString();
  // A decoded NUL ends the text, as it ends a Windows command line.
  const CWString arguments(std::string(decoded, static_cast<size_t>(length)));
  curl_free(decoded);
  return arguments;
}

void LogClientProxyVariables(const LauncherContext& context) {
  struct Variable {
    const wchar_t* name;
    bool urlForm;
  };
  constexpr Variable kVariables[] = {{L"LAUNCHER_PROXY", true},
                                     {L"QOR_PROXY", true},
                                     {L"QORLAUNCHER_PROXY", true},
                                     {L"QOR_PROXY_CRED", false},
                                     {L"QORLAUNCHER_PROXY_CRED", false}};
  Log(10, L"List all proxy env variables:\n");
  for (const Variable& variable : kVariables) {
    Log(10, L"env: %s = %s\n", variable.name,
        EscapeControls(MaskCredentials(context, GetEnvString(variable.name), variable.urlForm)));
  }
}

void LaunchClient(LauncherContext& context) {
  const RuntimeManifest& manifest = GetRuntimeManifest();
  // Another user able to change these folders could swap the client after its check.
  RequireTrustedFolder(manifest.GetCacheFolder());
  RequireTrustedFolder(manifest.GetConfigFolder());
  const CWString program = manifest.GetCacheFolder() + manifest.GetLaunchExeName();
  const CWString arguments = DecodeClientArguments(GetUrlParam1(context));
  ConfigureClientProxy(context);
  if (context.verbose) LogClientProxyVariables(context);

  // A package read without its zip directory carries no modes, and one made elsewhere may lack
  // them: the manifest names this file as the program, so it is made runnable. When that fails,
  // the start below fails and says why.
  platform::MakeExecutable(program);

  LaunchAndWait launch;
  launch.SetApplication(program.c_str());
  launch.SetArguments(arguments.c_str());
  launch.SetWorkingDirectory(manifest.GetConfigFolder().c_str());
  launch.SetWait(0, LaunchAndWait::kNoWait);
  const int result = launch.Run();
  if (launch.GetCreateResult() != 0) {
    Log(1, L"qorc started. launch status = %d\n", result);
  } else {
    Log(1, L"qorc could not be started. create process result = %d\n", result);
    ReportStartFailure(program, result);
  }
  ExitWithCode(result);
}
