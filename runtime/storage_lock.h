// One preparation at a time per runtime or launcher version: the launches of one user that need
// the same downloads and cache take turns.
#pragma once

#include "foundation/wide_string.h"
#include "platform/file_lock.h"

class LauncherContext;

// Holds the exclusive lock on "<storage folder><name>.lock" (made 0600, never through a link),
// waiting for another launch that holds it; released when the result goes. A lock that cannot
// be taken is logged and the run goes on without one.
platform::FileLock LockStorageEntry(const LauncherContext& context, const CWString& name);
