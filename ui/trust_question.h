// The one question of a session start: whether to trust a site's old unsigned manifest.
#pragma once

#include "foundation/wide_string.h"

class LauncherContext;

// Asks whether to launch with the old-format manifest of `site`: at the console in
// command-line mode, else in a window, falling back to the console when standard input is a
// terminal and to No (logged) otherwise. True for Yes.
bool AskToTrustOldManifest(const LauncherContext& context, const CWString& site);
