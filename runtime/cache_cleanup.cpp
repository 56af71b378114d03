// Cache cleanup; until it lands nothing is removed.
#include "runtime/cache_cleanup.h"

void ClearCache(LauncherContext&, bool) {}
