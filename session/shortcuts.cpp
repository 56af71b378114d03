// The shortcut action: the registered launcher's command, the destination's checks and the
// desktop entry written in place of any file there.
#include "session/shortcuts.h"

#include <string>

#include "context/launcher_context.h"
#include "foundation/apath.h"
#include "foundation/argument_quoting.h"
#include "foundation/control_escaping.h"
#include "foundation/log_write.h"
#include "foundation/property_pairs.h"
#include "foundation/reg_storage.h"
#include "link/argument_masking.h"
#include "platform/child_process.h"
#include "platform/console.h"
#include "platform/registry.h"
#include "platform/replacing_file.h"
#include "platform/ui.h"
#include "session/desktop_entry.h"

namespace {

namespace reg = platform::registry;

constexpr wchar_t kCommandKey[] = L"Software\\Classes\\qor12\\shell\\open\\command";
// Owner only, and runnable, as a desktop asks of a launcher entry; it may hold an API key.
constexpr int kEntryMode = 0700;
constexpr int kBadDestination = 161;

// In command-line mode in the log and on standard error as it stands; otherwise an ownerless
// warning box, or the log when no back end can show one.
void ShowShortcutMessage(const LauncherContext& context, const CWString& text) {
  if (context.commandLineMode) {
    // A message box's text has no line end of its own; on a terminal it must not run into the
    // next text or the shell's prompt.
    CWString line = text;
    if (!line.ends_with(L'\n')) line.push_back(L'\n');
    Log(1, L"%s", line);
    platform::WriteStderr(CAString(line));
    return;
  }
  if (platform::CurrentUiBackEnd() == platform::UiBackEndKind::None) {
    Log(1, L"%s\n", text);
    return;
  }
  platform::ShowOwnerlessMessage(text, L"Velantis Client Launcher", platform::MessageIcon::Warning);
}

CWString ArgumentsForLog(const LauncherContext& context, const std::vector<CWString>& arguments) {
  CWString line;
  for (const CWString& shown : MaskArgumentsForLog(context, arguments)) {
    if (!line.empty()) line.push_back(L' ');
    line.append(QuoteArgument(shown));
  }
  return line;
}

bool HasForbiddenCharacter(const CWString& path) {
  return path.find_first_of(L"*?\"|<>") != CWString::npos;
}

// A destination naming a folder reaches here as "FOLDER/.desktop" once the suffix is added: a
// hidden file without a name, which no desktop shows.
bool NamesAnEntry(const CWString& fileName) {
  CWString name = DesktopEntryName(fileName);
  name.Trim();
  return !name.empty() && name.CompareNoCase(L".desktop") != 0;
}

// Refuses a command the entry cannot hold (0 when it can): a control character other than
// tab, line feed and carriage return has no escape in Exec, and dropping it would run something
// else than was asked. The value is named by the argument before it, since it may be a key.
int CheckExecValues(const LauncherContext& context, const CWString& target,
                    const std::vector<CWString>& arguments, CWString& message) {
  CWString what;
  if (!FitsDesktopString(target)) what = L"The registered launcher's path";
  for (size_t i = 0; i < arguments.size() && what.empty(); ++i) {
    if (!FitsDesktopString(arguments[i])) {
      what = L"The argument after " + EscapeControls(i == 0 ? target : arguments[i - 1]);
    }
  }
  if (what.empty()) return 0;
  message.Format(
      L"%s holds a control character, which a desktop entry cannot carry: cannot "
      L"create shortcut.\n",
      what);
  ShowShortcutMessage(context, message);
  return 3;
}

int WriteEntry(const CWString& destination, const std::string& entry) {
  platform::ReplacingFile file;
  if (const int error = file.Open(destination, kEntryMode)) return error;
  if (const int error = file.Write(entry)) return error;
  return file.Commit();
}

}  // namespace

std::vector<CWString> ShortcutArguments(const LauncherContext& context) {
  std::vector<CWString> arguments{L"-action",        L"launch",     L"-url",
                                  context.serverUrl, L"-profileid", context.profileId};
  if (context.kerberosAuth) {
    arguments.emplace_back(L"-k");
  } else if (context.headerAuth) {
    if (!context.headerAuthTokens.empty()) {
      CWString list;
      for (const CAString& token : context.headerAuthTokens) {
        list.append(L"[").append(CWString(token)).append(L"]");
      }
      arguments.emplace_back(L"-headerauth");
      arguments.push_back(list);
    }
  } else if (context.basicAuth) {
    // The password is never stored: the shortcut's run asks for it.
    if (!context.userName.empty()) {
      arguments.emplace_back(L"-username");
      arguments.push_back(context.userName);
    }
  } else if (!context.apiKey.empty()) {
    arguments.emplace_back(L"-keyauth");
    arguments.push_back(context.apiKey);
  }
  if (context.noInitialAuth) arguments.emplace_back(L"-na");
  for (const std::wstring& extra : platform::SplitArgumentText(context.shortcutArguments)) {
    arguments.emplace_back(extra);
  }
  return arguments;
}

int BuildShortcutCommand(const LauncherContext& context, CWString& target,
                         std::vector<CWString>& arguments) {
  // Both editions share the classes key, so the 64-bit view is read in each.
  reg::Key machineKey;
  const bool machine = reg::OpenKey(reg::Root::LocalMachine, kCommandKey, reg::Access::Read,
                                    reg::kView64, machineKey) == 0;
  machineKey.Close();
  RegStorage store(CWString(machine ? L"LM\\" : L"CU\\") + kCommandKey, 1, reg::kView64);
  store.UseBaseKeyAsSection();
  CWString command;
  store.ReadString(command, L"", L"", L"");
  if (command.empty()) {
    constexpr char kNoLauncher[] =
        "Unable to locate base Launcher application path - unable to open registry.\n";
    Log(1, L"%S", kNoLauncher);
    platform::WriteStderr(std::string(kNoLauncher) +
                          "Register the launcher for qor12 links first: "
                          "Software\\Classes\\qor12\\shell\\open\\command in the machine "
                          "hive, or in the user's.\n");
    return 87;
  }
  // Positional only: in switch mode a path holding "/" would be taken for a switch.
  CPropertyPairs parts;
  parts.parseMode = 0;
  parts.ParseCommandLine(command.c_str());
  parts.GetValue(L"ARG_0", target);
  arguments = ShortcutArguments(context);
  return 0;
}

int CreateLauncherShortcut(LauncherContext& context, CWString& message) {
  CWString target;
  std::vector<CWString> arguments;
  if (const int result = BuildShortcutCommand(context, target, arguments)) return result;

  CWString destination = context.shortcutDestination;
  destination.Trim();
  const CWString shownDestination = EscapeControls(destination);
  // Each refusal names its own fault: a full path to a folder is no relative path.
  APath path;
  CWString refusal;
  if (HasForbiddenCharacter(destination)) {
    refusal = MakeResourceId(1041);
  } else if (!destination.starts_with(L'/')) {
    refusal = MakeResourceId(1040);
  } else if (path.Parse(destination.c_str(), true) != 0) {
    refusal = L"The Shortcut location cannot hold \":\" or \"\\\" in a file or folder name.";
  } else if (!NamesAnEntry(path.fileName)) {
    refusal =
        L"The Shortcut location names a folder, not a file: add the shortcut's name after "
        L"the last \"/\".";
  }
  if (!refusal.empty()) {
    message = refusal;
    ShowShortcutMessage(context, message);
    return kBadDestination;
  }

  if (const int refused = CheckExecValues(context, target, arguments, message)) return refused;

  const CWString shownTarget = EscapeControls(target);
  Log(10, L"arguments set to: %s\n", ArgumentsForLog(context, arguments));
  Log(10, L"IconLocation set to: %s\n", kLauncherIconName);
  int failure = 0;
  if (target.empty()) {
    Log(1, L"FAILED Full path set to: %s\n", shownTarget);
    failure = 87;
  } else {
    Log(10, L"Full path set to: %s\n", shownTarget);
    failure = WriteEntry(destination,
                         BuildDesktopEntry(DesktopEntryName(path.fileName), target, arguments));
  }
  if (failure != 0) {
    CWString errorText;
    FormatLastErrorText(errorText, failure);
    message.Format(L"%s\n\nFailed to create shortcut at %s.", errorText, shownDestination);
    ShowShortcutMessage(context, message);
    return 2;
  }
  message.Format(L"Successfuly created shortcut at %s\n", shownDestination);
  return 1;
}

int CreateShortcutAction(LauncherContext& context, CWString& message) {
  message.clear();
  const int checked = context.commandLineMode ? PromptShortcutParameters(context)
                                              : CheckShortcutParameters(context);
  if (checked != 1) return checked;
  const int result = CreateLauncherShortcut(context, message);
  return result == 1 ? 0 : result;
}
