// Credentials asked for at the console in command-line mode.
//
// Until the console prompts land these are seams: they log that they are not available, ask
// nothing and return 2 (not completed).
#pragma once

class LauncherContext;

// Asks for user name and password into the context; 1 when both are non-empty, else 2.
int PromptUserCredentials(LauncherContext& context);

// Asks for the missing proxy user name and password; 1 when complete, else 2.
int PromptProxyCredentials(LauncherContext& context);
