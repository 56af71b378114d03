// One preparation at a time per runtime or launcher version: the launches of one user that need
// the same downloads and cache take turns.
#pragma once

#include "foundation/wide_string.h"
#include "platform/file_lock.h"

class LauncherContext;

// Holds the exclusive lock on "<storage folder><name>.lock" (made 0600, never through a link),
// waiting for another launch that holds it; released when the result goes. A lock taken on a
// file no longer at that name (a cleanup removed it meanwhile) is taken again on the file that
// is. A lock that cannot be taken is logged and the run goes on without one.
platform::FileLock LockStorageEntry(const LauncherContext& context, const CWString& name);

// True when `path` names a lock file ("*.lock").
bool IsLockFileName(const CWString& path);

// What TakeLockNow found.
enum class LockTake {
  Taken,          // the lock is held in `lock`
  HeldElsewhere,  // another launch holds it, or the file at that name changed meanwhile
  NoLockFile,     // no lock file could be opened there (missing without `create`, a link ...)
};

// For the cleanup: takes the lock of the lock file `path` without waiting into `lock`, creating
// the file (0600, never through a link) when it is missing and `create` is set.
LockTake TakeLockNow(const CWString& path, bool create, platform::FileLock& lock);

// For the cleanup, before it removes the lock file `path`: takes its lock without waiting into
// `lock`, held until the file is gone. False when another launch holds it, or when the file at
// that name changed meanwhile; true when it may go (also for what cannot be opened as a lock
// file, such as a link, which goes itself).
bool TakeFreeLockFile(const CWString& path, platform::FileLock& lock);
