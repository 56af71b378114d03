// The shortcut's parameters: asked for at the console in command-line mode, else only checked.
#include <optional>
#include <string>

#include "context/launcher_context.h"
#include "foundation/control_escaping.h"
#include "foundation/decimal_int.h"
#include "foundation/log_write.h"
#include "foundation/url_splitting.h"
#include "platform/console.h"
#include "platform/text.h"
#include "session/shortcuts.h"

namespace {

constexpr std::wstring_view kSuffix = L".desktop";

// The prompt (kept off a redirected standard output), then one line; nothing read counts as
// empty, and the answer ends at a NUL, as every other console answer does.
std::string Ask(LauncherContext& context, const char* prompt) {
  platform::WritePrompt(prompt);
  const std::optional<std::string> line = context.ReadConsoleLine(false);
  return line ? std::string(line->c_str()) : std::string();
}

void Refuse(const char* text) {
  Log(1, L"%S", text);
  platform::WriteStderr(text);
}

bool IsWebScheme(const CWString& scheme) {
  return scheme.CompareNoCase(L"http") == 0 || scheme.CompareNoCase(L"https") == 0;
}

bool EndsWithSuffix(const CWString& path) {
  return path.Right(static_cast<int>(kSuffix.size())).CompareNoCase(kSuffix.data()) == 0;
}

// The port as typed when it is a positive number, else the scheme's default; a non-zero number
// other than https's default stays as it is.
CWString ShortcutPort(const CWString& scheme, const CWString& port) {
  const int number = ReadDecimalInt(port);
  if (number > 0) return port;
  if (scheme == L"https") return L"443";
  if (!port.empty() && number != 0) return port;
  return L"80";
}

}  // namespace

int PromptShortcutParameters(LauncherContext& context) {
  if (context.profileId.empty()) {
    context.profileId = platform::DecodeUtf8(Ask(context, "Please enter ProfileId: "));
    if (context.profileId.empty()) {
      Refuse("Missing profileid cannot create shortcut.\n");
      return 3;
    }
  }
  std::string destination = platform::EncodeUtf8(context.shortcutDestination);
  std::string serverUrl = platform::EncodeUtf8(context.serverUrl);
  std::string error;
  PromptShortcutSettings(context, destination, serverUrl, error);
  if (!error.empty()) {
    Refuse(error.c_str());
    return 3;
  }
  return 1;
}

void PromptShortcutSettings(LauncherContext& context, std::string& destination,
                            std::string& serverUrl, std::string& error) {
  error.clear();
  if (destination.empty()) destination = Ask(context, "Please enter full path to Shortcut: ");
  if (!destination.empty()) {
    // Added before any trimming, as the file is named by the text as typed.
    CWString path = platform::DecodeUtf8(destination);
    if (!EndsWithSuffix(path)) path.append(kSuffix);
    context.shortcutDestination = path;
    destination = platform::EncodeUtf8(path);
  }
  if (destination.empty()) {
    error = "Missing Shortcut location cannot create shortcut.\n";
    return;
  }
  if (serverUrl.empty()) {
    serverUrl = Ask(context, "Please enter Server URL: ");
    if (serverUrl.empty()) {
      error = "Missing Shortcut Server url cannot create shortcut.\n";
      return;
    }
  }
  CWString url = platform::DecodeUtf8(serverUrl);
  url.Trim();
  serverUrl = platform::EncodeUtf8(url);
  const UrlParts parts = ParseUrl(serverUrl);
  if (parts.scheme.empty()) {
    error = "Server URL is missing http:// or https:// protocol.\n";
    return;
  }
  // The entry's run would refuse any other scheme only after the shortcut was made.
  if (!IsWebScheme(parts.scheme)) {
    error = "Server URL must begin with http:// or https://, not " +
            platform::EncodeUtf8(EscapeControls(parts.scheme)) + "://.\n";
    return;
  }
  if (parts.host.empty()) {
    error = "Server URL is missing hostname.\n";
    return;
  }
  context.SetServerUrl(url, parts.scheme, parts.host, ShortcutPort(parts.scheme, parts.port));
}

int CheckShortcutParameters(LauncherContext& context) {
  if (context.profileId.empty()) {
    Refuse("Missing profileid cannot create shortcut.\n");
    return 3;
  }
  if (context.shortcutDestination.empty()) {
    Refuse("Missing shortcut destination cannot create shortcut.\n");
    // Only a command line can name one.
    platform::WriteStderr(
        "Create the shortcut with -action createshortcut and -destination FILE instead.\n");
    return 3;
  }
  return 1;
}
