// A child program for the terminal dialogue tests: runs one credential prompt ("user" or
// "proxy") on a fresh context and reports the result and the stored values on standard error.
#include <cstring>
#include <string>

#include "context/launcher_context.h"
#include "platform/console.h"
#include "platform/text.h"
#include "ui/console_prompts.h"

int main(int argc, char** argv) {
  if (argc != 2) return 100;
  LauncherContext& context = GetLauncherContext();
  int result = 0;
  if (std::strcmp(argv[1], "user") == 0) {
    result = PromptUserCredentials(context);
    platform::WriteStderr(std::to_string(result) + " " + platform::EncodeUtf8(context.userName) +
                          " " + platform::EncodeUtf8(context.password));
  } else {
    result = PromptProxyCredentials(context);
    platform::WriteStderr(std::to_string(result) + " " + platform::EncodeUtf8(context.proxyUser) +
                          " " + platform::EncodeUtf8(context.proxyPassword));
  }
  platform::FlushConsole();
  return result;
}
