// Seams until the console prompts land.
#include "launcher/console_prompts.h"

#include "launcher/log_setup.h"

// Asks nothing and returns 2, so the command-line run ends with 2.
int PromptUserCredentials(LauncherContext&) {
  Log(1, L"%s\n", L"PromptUserCredentials is not available yet.");
  return 2;
}

// Dispatch ignores this result and requests anyway.
int PromptProxyCredentials(LauncherContext&) {
  Log(1, L"%s\n", L"PromptProxyCredentials is not available yet.");
  return 2;
}
