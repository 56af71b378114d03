// Desktop shortcuts that launch one profile directly (-action createshortcut).
//
// Until shortcuts land this is a seam: it logs that it is not available, creates nothing and
// returns 2.
#pragma once

#include "foundation/wide_string.h"

class LauncherContext;

// Checks or asks for the shortcut's parameters and creates it; 0 on success (the success
// text left in `message`), otherwise the exit code.
int CreateShortcutAction(LauncherContext& context, CWString& message);
