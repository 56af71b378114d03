// The full parse of an -action command line into the launcher context.
//
// Until the command-line parse lands this is a seam: it logs that it is not available, leaves
// the context untouched and reports ERROR_ACTION.
#pragma once

#include "launcher/launch_param_error.h"

class LauncherContext;

// Fills the context from the arguments (argv[0] is the program); a LaunchParamError.
int ParseCommandLine(LauncherContext& context, int argc, wchar_t** argv);
