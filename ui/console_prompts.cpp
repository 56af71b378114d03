// The console line reader with its echo handling, and the credential prompts built on it.
#include "ui/console_prompts.h"

#include <cstdint>
#include <optional>
#include <string_view>

#include "context/launcher_context.h"
#include "platform/console.h"
#include "platform/text.h"

namespace {

// The console-mode bit that stands for echo in savedConsoleMode.
constexpr std::uint32_t kEchoInputBit = 4;

void RestoreConsoleEcho(LauncherContext& context) {
  if (!context.consoleEchoOff) return;
  platform::SetStdinEcho(true);
  context.consoleEchoOff = false;
  context.savedConsoleMode = 0;
}

void Show(std::string_view text) { platform::WritePrompt(text); }

// The prompt, then the answer; nothing read counts as empty, and like the C string it stands
// for, the answer ends at a NUL.
std::string Ask(LauncherContext& context, std::string_view prompt, bool hidden) {
  Show(prompt);
  const std::optional<std::string> line = context.ReadConsoleLine(hidden);
  // The Enter that ended a hidden entry was not echoed.
  if (hidden) Show("\n");
  return line ? std::string(line->c_str()) : std::string();
}

CWString Wide(const std::string& utf8) { return CWString(platform::DecodeUtf8(utf8)); }

}  // namespace

std::optional<std::string> LauncherContext::ReadConsoleLine(bool hidden) {
  if (hidden) {
    bool on = false;
    // Echo already off is left as it is, and nothing is switched when input is no terminal.
    if (!consoleEchoOff && platform::StdinEcho(on) == 0) {
      savedConsoleMode = on ? kEchoInputBit : 0;
      consoleEchoOff = on;
      if (on) platform::SetStdinEcho(false);
    }
  } else {
    RestoreConsoleEcho(*this);
  }
  std::optional<std::string> line = platform::ReadStdinLine();
  RestoreConsoleEcho(*this);
  return line;
}

void PromptCredentials(LauncherContext& context, std::string userName, std::string password) {
  if (userName.empty()) userName = Ask(context, "Please enter Username: ", false);
  if (password.empty()) password = Ask(context, "Please enter Password: ", true);
  context.userName = Wide(userName);
  context.password = Wide(password);
}

int PromptUserCredentials(LauncherContext& context) {
  const std::string userName = Ask(context, "Please enter Username: ", false);
  const std::string password = Ask(context, "Please enter Password: ", true);
  context.userName = Wide(userName);
  context.password = Wide(password);
  return !userName.empty() && !password.empty() ? 1 : 2;
}

int PromptProxyCredentials(LauncherContext& context) {
  if (context.proxyUser.empty()) {
    const std::string user = Ask(context, "Please enter Proxy Username: ", false);
    context.SetProxyUser(Wide(user));
    if (user.empty()) return 2;
  }
  if (!context.proxyPassword.empty()) return 1;
  const std::string password = Ask(context, "Please enter Proxy password: ", true);
  context.SetProxyPassword(Wide(password));
  return password.empty() ? 2 : 1;
}

// Reads nothing yet: an empty text stays empty, as at the end of input.
void PromptCredentials(LauncherContext& context, CAString userName, CAString password) {
  context.userName = CWString(userName);
  context.password = CWString(password);
}
