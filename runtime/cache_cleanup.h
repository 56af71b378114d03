// Removal of cached runtimes and launchers.
//
// Until cache cleanup lands it removes nothing.
#pragma once

class LauncherContext;

// Cleans the cache; `fromMain` when called on the way out of start-up.
void ClearCache(LauncherContext& context, bool fromMain);
