// Credentials asked for at the console in command-line mode: prompts where platform::WritePrompt
// puts them (never on a redirected standard output), answers read from standard input (a
// password with the terminal's echo off) and kept as wide text.
#pragma once

#include <string>

class LauncherContext;

// Asks for whichever of the UTF-8 `userName` and `password` is empty (the password hidden) and
// stores both in the context's userName and password.
void PromptCredentials(LauncherContext& context, std::string userName, std::string password);

// Always asks for the user name and then the password (hidden), replacing the context's; 1 when
// both entries are non-empty, else 2.
int PromptUserCredentials(LauncherContext& context);

// Asks for the proxy user name unless known (an empty entry gives 2 at once), then for the proxy
// password unless known; 1 when the password is then non-empty, else 2.
int PromptProxyCredentials(LauncherContext& context);
