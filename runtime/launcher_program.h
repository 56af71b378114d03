// The program file a cached launcher package starts, for each edition.
#pragma once

#include "foundation/wide_string.h"

class LauncherContext;

// The 32-bit edition's file name in a launcher package: lower case, and "qorlauncher" turned
// into "qorlauncherl" unless the name as given already holds "qorlauncherl".
CWString Compat32LauncherName(const CWString& name);

// The loaded manifest's cache folder + its launch program name (the 32-bit edition's own file
// name); empty parts while no manifest is loaded.
CWString CachedLauncherProgramPath(const LauncherContext& context);
