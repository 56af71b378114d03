// The full parse of an -action command line into the launcher context.
#pragma once

#include "launcher/launch_param_error.h"

class LauncherContext;

// Starts the HTTP library (ERROR_CURL when it cannot) and fills the context from the arguments
// (argv[0] is the program): the action, its options, the server URL with its default port,
// the launcher and client proxies, auto-registration and authentication, asking at the console
// for a user name or password still missing. A LaunchParamError; a refusal keeps what was set
// before it.
int ParseCommandLine(LauncherContext& context, int argc, wchar_t** argv);

// Whether a -keyauth, -headerauth or -proxyheaderauth value of the arguments would not go out
// as given: ParseCommandLine refuses such a value where it reads it.
bool HasUnfitHeaderValue(int argc, wchar_t** argv);
