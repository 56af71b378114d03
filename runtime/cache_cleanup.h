// Cache cleanup: removes the cached runtimes, packages, launchers and stale client configuration
// folders that no running process uses. Nothing outside the storage and configuration folders
// is removed or changed, whatever a cached manifest names or a link points at.
#pragma once

#include "runtime/cache_in_use.h"

class LauncherContext;

// Prints "Clearing cache <storage folder>" (unless `fromMain`) and cleans the cache, writing
// every step to the log: 0. `fromMain` (after a cached launcher ran the cleanup) skips the
// runtimes: only launcher files, empty runtime and launcher folders and the configuration
// folder's entries go. The running system's processes decide which runtimes are in use.
// A storage or configuration folder that is or holds one of the user's folders
// (CleanupFolderRefusal), or fails the launcher's folder rule for a cleanup
// (context/launcher_folder.h JudgeLauncherFolder), is not cleaned at all: 2, after "Refusing to
// clean ..." naming what failed, in the log and, unless `fromMain`, on standard error; nothing is
// removed once either folder is no longer the folder judged. A runtime whose lock another launch
// holds stays whole, as one in use does; a free lock is held until the removal is done. A folder
// of the launcher's own that holds nothing more than its marker goes with the marker. What could
// not be removed is named after every removal (the log may have gone with the cache), in the log
// and on standard error.
int ClearCache(LauncherContext& context, bool fromMain);

// ClearCache with the processes and their files taken from `source`.
int ClearCache(LauncherContext& context, bool fromMain, const CleanupProcessSource& source);
