// Seams until the console prompts land.
#include "ui/console_prompts.h"

#include "context/launcher_context.h"
#include "foundation/log_write.h"

int PromptUserCredentials(LauncherContext&) {
  Log(1, L"%s\n", L"PromptUserCredentials is not available yet.");
  return 2;
}

// Reads nothing yet: complete only when both proxy values are already set.
int PromptProxyCredentials(LauncherContext& context) {
  return !context.proxyUser.empty() && !context.proxyPassword.empty() ? 1 : 2;
}

// Reads nothing yet: an empty text stays empty, as at the end of input.
void PromptCredentials(LauncherContext& context, CAString userName, CAString password) {
  context.userName = CWString(userName);
  context.password = CWString(password);
}
