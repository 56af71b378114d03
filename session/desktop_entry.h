// The text of a freedesktop desktop entry that runs one program with a list of arguments, so
// that a launcher run can be started from a desktop or file manager.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "foundation/wide_string.h"

// `value` as the entry format stores a value: "\" as "\\", line feed, tab and carriage return
// as "\n", "\t", "\r", and a leading blank as "\s" (readers drop a bare one).
CWString EscapeDesktopValue(std::wstring_view value);

// True when `text` can stand in a string value such as Exec: no control character other than
// the line feed, tab and carriage return that EscapeDesktopValue writes as escapes.
bool FitsDesktopString(std::wstring_view text);

// The Exec command before EscapeDesktopValue: `program` and each argument in double quotes,
// with '"', '`', '$' and '\' preceded by '\' and '%' written as "%%", joined by blanks.
CWString DesktopExecCommand(std::wstring_view program, const std::vector<CWString>& arguments);

// The entry's Name for its file name: the name less a final ".desktop" (any case), or the
// whole name when nothing would be left.
CWString DesktopEntryName(const CWString& fileName);

// The icon the installation puts into the desktop's icon theme; an entry names it, not a file.
inline constexpr wchar_t kLauncherIconName[] = L"qorlauncher";

// The whole entry in UTF-8 with LF line ends: Type=Application, Name (its control characters
// shown as "\x1B" and the like), Exec, Icon (the launcher's icon) and Terminal=true, since the
// program may ask at the console. `program` and `arguments` must pass FitsDesktopString.
std::string BuildDesktopEntry(const CWString& name, const CWString& program,
                              const std::vector<CWString>& arguments);
