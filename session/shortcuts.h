// Desktop shortcuts that launch one profile directly (-action createshortcut): a desktop entry
// running the launcher registered for qor12 links with the profile, server and authentication
// options of this run. The entry may hold an API key, so it is its owner's alone (0700).
#pragma once

#include <string>
#include <vector>

#include "foundation/wide_string.h"

class LauncherContext;

// In command-line mode PromptShortcutParameters, else CheckShortcutParameters; when that gives
// 1, CreateLauncherShortcut. 0 when the entry was written (the success text left in `message`,
// which is cleared first), else the exit code: 2 not written, 3 a parameter missing, the URL
// unusable or a value the entry cannot carry, 87 no registered launcher, 161 not a usable full
// path of a file.
int CreateShortcutAction(LauncherContext& context, CWString& message);

// Asks at the console for a missing profile id, destination and server URL; 1 when all three
// are complete and valid, else 3 with the refusal in the log and on standard error.
int PromptShortcutParameters(LauncherContext& context);

// Completes and checks the UTF-8 `destination` (asked for when empty, ".desktop" added unless
// it ends so, stored as shortcutDestination) and `serverUrl` (asked for when empty, trimmed,
// stored through SetServerUrl with its default port); `error` stays empty on success.
void PromptShortcutSettings(LauncherContext& context, std::string& destination,
                            std::string& serverUrl, std::string& error);

// 1 when profile id and destination are present, else 3 with the refusal in the log and on
// standard error; asks and changes nothing.
int CheckShortcutParameters(LauncherContext& context);

// Writes the entry at the trimmed destination, replacing any file there: 1 written, 2 not
// written (message shown), 3 a command holding a control character the entry cannot carry
// (message shown), 161 a bad destination or one naming a folder (message shown), or
// BuildShortcutCommand's code.
int CreateLauncherShortcut(LauncherContext& context, CWString& message);

// The registered launcher (the qor12 open command, the machine's key when it exists, else the
// user's, read in the 64-bit view in both editions) into `target`, and the entry's argument
// list into `arguments`; 0, or 87 when no command is registered (logged, and on standard error
// with what to do).
int BuildShortcutCommand(const LauncherContext& context, CWString& target,
                         std::vector<CWString>& arguments);

// The argument list of the entry: the launch of the context's profile on its server, one
// authentication option, -na, then shortcutArguments split as a command line.
std::vector<CWString> ShortcutArguments(const LauncherContext& context);
