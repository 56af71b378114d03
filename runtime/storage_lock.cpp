// Lock files in the storage folder, with a log line when another launch makes this one wait.
#include "runtime/storage_lock.h"

#include "context/launcher_context.h"
#include "foundation/control_escaping.h"
#include "foundation/log_write.h"

platform::FileLock LockStorageEntry(const LauncherContext& context, const CWString& name) {
  const CWString path = context.GetStorageFolder() + name + L".lock";
  platform::FileLock lock;
  int result = platform::OpenLockFile(path, lock);
  if (result == 0) {
    result = lock.Lock(false);
    if (result == 33) {
      Log(1, L"Waiting for another launch that holds %s\n", EscapeControls(path));
      result = lock.Lock(true);
    }
  }
  // Without the lock a run behaves as before locks existed: each launch fetches what it misses.
  if (result != 0) {
    Log(1, L"Unable to lock %s (%d); going on without it\n", EscapeControls(path), result);
  }
  return lock;
}
