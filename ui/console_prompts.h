// Credentials asked for at the console in command-line mode.
//
// Until the console prompts land these are seams that ask nothing: the user prompt logs that it
// is not available and returns 2; the proxy prompt is complete (1) only when both proxy values
// are already set, else 2; the parse's prompt stores what it was given.
#pragma once

#include "foundation/wide_string.h"

class LauncherContext;

// Asks for user name and password into the context; 1 when both are non-empty, else 2.
int PromptUserCredentials(LauncherContext& context);

// Asks for the missing proxy user name and password; 1 when complete, else 2.
int PromptProxyCredentials(LauncherContext& context);

// Asks for whichever of the two UTF-8 texts is empty, then stores both in userName and password.
void PromptCredentials(LauncherContext& context, CAString userName, CAString password);
