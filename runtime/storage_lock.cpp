// Lock files in the storage folder, with a log line when another launch makes this one wait.
#include "runtime/storage_lock.h"

#include "context/launcher_context.h"
#include "foundation/control_escaping.h"
#include "foundation/log_write.h"

namespace {

// Each round means a cleanup removed the free lock file between its opening and its locking.
constexpr int kLockRounds = 16;

}  // namespace

platform::FileLock LockStorageEntry(const LauncherContext& context, const CWString& name) {
  const CWString path = context.GetStorageFolder() + name + L".lock";
  platform::FileLock lock;
  int result = 0;
  for (int round = 0; round < kLockRounds; ++round) {
    result = platform::OpenLockFile(path, lock);
    if (result == 0) {
      result = lock.Lock(false);
      if (result == 33) {
        Log(1, L"Waiting for another launch that holds %s\n", EscapeControls(path));
        result = lock.Lock(true);
      }
    }
    if (result != 0 || lock.Names(path)) break;
    Log(1, L"Lock file %s was removed meanwhile; taking it again\n", EscapeControls(path));
    lock = platform::FileLock();
    result = 2;
  }
  // Without the lock a run behaves as before locks existed: each launch fetches what it misses.
  if (result != 0) {
    Log(1, L"Unable to lock %s (%d); going on without it\n", EscapeControls(path), result);
  }
  return lock;
}

bool IsLockFileName(const CWString& path) { return path.ends_with(L".lock"); }

LockTake TakeLockNow(const CWString& path, bool create, platform::FileLock& lock) {
  if (platform::OpenLockFile(path, lock, create) != 0) {
    lock = platform::FileLock();
    return LockTake::NoLockFile;
  }
  return lock.Lock(false) == 0 && lock.Names(path) ? LockTake::Taken : LockTake::HeldElsewhere;
}

bool TakeFreeLockFile(const CWString& path, platform::FileLock& lock) {
  return TakeLockNow(path, false, lock) != LockTake::HeldElsewhere;
}
