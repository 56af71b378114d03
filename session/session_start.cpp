// The session start: storage folders, the runtime name, then the secure or the ordinary road.
#include "session/session_start.h"

#include "context/folder_refusal.h"
#include "context/launcher_context.h"
#include "context/program_end.h"
#include "context/result_text.h"
#include "foundation/control_escaping.h"
#include "foundation/log_write.h"
#include "platform/console.h"
#include "platform/files.h"
#include "runtime/runtime_manifest.h"
#include "session/client_start.h"
#include "session/runtime_download.h"
#include "session/runtime_name.h"
#include "session/session_failure.h"
#include "session/storage_folders.h"

namespace {

// Nothing is downloaded or extracted: the installation folder must hold a good runtime.
[[noreturn]] void StartSecure(LauncherContext& context, const CWString& manifestPath) {
  CWString message;
  // The first failing check's code, 2 or 13, becomes the exit code; the ZIP is checked only after
  // the XML passes.
  int code = LoadAndValidateRuntimeXml(manifestPath, message);
  if (code == 0) code = ValidateRuntimeZipAndFiles(message);
  if (code != 0) EndSessionStart(message, code);
  // The client's configuration folder comes from the manifest, so it is created only once
  // validation has loaded it.
  EnsureClientConfigFolder();
  LaunchClient(context);
}

}  // namespace

int LoadAndValidateRuntimeXml(const CWString& manifestPath, CWString& message) {
  // Load fills this shared manifest, and ValidateRuntimeZipAndFiles reads it later, so it must run
  // after a successful load.
  RuntimeManifest& manifest = GetRuntimeManifest();
  // The secure extraction reaches here without the storage folders' own check.
  RequireTrustedFolder(GetLauncherContext().GetStorageFolder());
  // A file that cannot be opened for reading gives 2 before any load is attempted.
  if (!platform::CanOpenForReading(manifestPath)) {
    message.Format(L"Secure Launch failure.  Missing runtime XML %s.\n",
                   EscapeControls(manifestPath));
    return 2;
  }
  // A failed load and a failed validation both give 13 and differ only in the message.
  if (manifest.Load(manifestPath) != 0) {
    message.Format(L"Secure Launch failure.  Runtime XML %s could not be initialized.\n",
                   EscapeControls(manifestPath));
    return 13;
  }
  if (!manifest.ValidateXml()) {
    message.Format(L"Secure Launch failure.  Runtime XML %s could not be validated.\n",
                   EscapeControls(manifestPath));
    return 13;
  }
  return 0;
}

int ValidateRuntimeZipAndFiles(CWString& message) {
  const RuntimeManifest& manifest = GetRuntimeManifest();
  // The ZIP path comes from the loaded manifest, so this depends on LoadAndValidateRuntimeXml
  // having succeeded.
  const CWString zipPath = manifest.GetZipPath();
  if (!platform::CanOpenForReading(zipPath)) {
    message.Format(L"Secure Launch failure.  Missing runtime ZIP %s.\n", EscapeControls(zipPath));
    return 2;
  }
  if (!manifest.ValidateZip()) {
    message.Format(L"Secure Launch failure.  Runtime ZIP could not be validated (%s)\n",
                   EscapeControls(zipPath));
    return 13;
  }
  // The files are checked only after the package itself has validated.
  if (!manifest.ValidateFiles()) {
    message = L"Secure Launch failure.  Runtime files could not be validated.\n";
    return 13;
  }
  return 0;
}

void StartSession(LauncherContext& context) {
  // Clears any manifest state before the folders are checked or anything is loaded.
  GetRuntimeManifest().Reset();
  // `true` makes the binary storage folder required: if it cannot be created, the run ends with 2
  // and this text is appended.
  EnsureStorageFolders(context, true,
                       L"Unable to start session without Binary Storage folder.  Missing local "
                       L"QOR Client runtime.");
  PrintResultText(0, L"Starting a session");
  // A web-client preference returns after the folders and the start notice, before any runtime
  // work.
  if (context.preferWebClient) return;

  // The name becomes a file name in the storage folder; refused before any file or request.
  if (const CWString refusal = RuntimeNameRefusal(context.runtime); !refusal.empty()) {
    Log(1, L"%s", refusal);
    platform::WriteStderr(CAString(refusal));
    // The refusal goes to both the log and standard error before the run ends.
    ExitWithCode(87);
  }
  // Plain concatenation with no separator added, so folder "A/" and runtime "rt" give "A/rt.xml".
  const CWString manifestPath = context.GetStorageFolder() + context.runtime + L".xml";
  // StartSecure does not return, so the check below applies only to non-secure modes; any other
  // mode falls through and returns.
  if (context.IsSecureLaunch()) StartSecure(context, manifestPath);
  if (context.secureLaunchMode == SECURE_LAUNCH_OFF)
    PrepareRuntimeAndStartClient(context, manifestPath);
}
