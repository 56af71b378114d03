// Storage folder creation with the run's end on failure.
#include "session/storage_folders.h"

#include "context/folder_refusal.h"
#include "context/launcher_context.h"
#include "foundation/control_escaping.h"
#include "platform/folders.h"
#include "runtime/own_folder.h"
#include "runtime/runtime_manifest.h"
#include "session/session_failure.h"

namespace {

// A missing parent or a refusal is fatal; anything else, "exists" included, counts as done.
// A folder of the launcher's (`own`) that it creates or finds empty is marked as its own.
bool CannotCreate(const CWString& folder, bool ownerOnly, bool own) {
  const int result = platform::CreateFolder(folder, ownerOnly);
  if (own) MarkOwnFolder(folder, result);
  return result == 3 || result == 5;
}

}  // namespace

void EnsureStorageFolders(LauncherContext& context, bool needBinaryFolder,
                          const CWString& message) {
  // Owner-only: the log holds arguments, servers and, in debug verbose runs, secrets.
  if (CannotCreate(context.configStorageFolder, true, true)) {
    CWString text;
    text.Format(L"Unable to create Config/Log directory %s\n%s",
                EscapeControls(context.configStorageFolder), message);
    EndSessionStart(text, 2);
  }
  // Judged after the creation: a folder someone else made first counts as "already exists".
  RequireTrustedFolder(context.configStorageFolder);
  // The installation folder's permissions are not ours to set; our own cache is ours alone.
  const CWString storage = context.GetStorageFolder();
  if (CannotCreate(storage, !context.IsSecureLaunch(), !context.IsSecureLaunch()) &&
      needBinaryFolder) {
    CWString text;
    text.Format(L"Unable to access Binary Storage directory %s\n%s", EscapeControls(storage),
                message);
    EndSessionStart(text, 2);
  }
  if (needBinaryFolder) RequireTrustedFolder(storage);
}

void EnsureClientConfigFolder() {
  const RuntimeManifest& manifest = GetRuntimeManifest();
  // The client keeps its settings, and perhaps credentials, there.
  const CWString folder = manifest.IsLoaded() ? manifest.GetConfigFolder() : CWString();
  if (CannotCreate(folder, true, false)) {
    CWString text;
    text.Format(L"Unable to create qorc Config working directory %s\n", EscapeControls(folder));
    EndSessionStart(text, 2);
  }
}
