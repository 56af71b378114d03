// Desktop entry text: value escapes, the quoted Exec command and the entry itself.
#include "session/desktop_entry.h"

#include "foundation/control_escaping.h"
#include "platform/text.h"

namespace {

// Matched in any case by DesktopEntryName, which also compares its length with the name's.
constexpr std::wstring_view kSuffix = L".desktop";

// Quoting keeps blanks inside an argument from splitting it; e.g. a$b"c becomes "a\$b\"c", whose
// backslashes EscapeDesktopValue later doubles once more.
void AppendQuoted(CWString& out, std::wstring_view argument) {
  out.push_back(L'"');
  for (const wchar_t c : argument) {
    if (c == L'"' || c == L'`' || c == L'$' || c == L'\\') out.push_back(L'\\');
    out.push_back(c);
    // A lone '%' would start a field code, which the launcher's arguments never hold.
    if (c == L'%') out.push_back(L'%');
  }
  out.push_back(L'"');
}

}  // namespace

// Each character is looked at once, so the backslashes written here are never doubled again; only
// position 0 takes \s, so a tab then a blank gives \t and a bare blank.
CWString EscapeDesktopValue(std::wstring_view value) {
  CWString out;
  out.reserve(value.size());
  for (size_t i = 0; i < value.size(); ++i) {
    const wchar_t c = value[i];
    if (c == L'\\') {
      out.append(L"\\\\");
    } else if (c == L'\n') {
      out.append(L"\\n");
    } else if (c == L'\t') {
      out.append(L"\\t");
    } else if (c == L'\r') {
      out.append(L"\\r");
    } else if (c == L' ' && i == 0) {
      out.append(L"\\s");
    } else {
      out.push_back(c);
    }
  }
  return out;
}

// Checks single wide characters: below 0x20 only the three escapable ones pass, DEL is refused,
// and values from 0x80 up are not checked.
bool FitsDesktopString(std::wstring_view text) {
  for (const wchar_t c : text) {
    if ((c < 0x20 && c != L'\n' && c != L'\t' && c != L'\r') || c == 0x7F) return false;
  }
  return true;
}

// An empty list gives just the quoted program; each argument adds one blank and its quoted form.
CWString DesktopExecCommand(std::wstring_view program, const std::vector<CWString>& arguments) {
  CWString command;
  AppendQuoted(command, program);
  for (const CWString& argument : arguments) {
    command.push_back(L' ');
    AppendQuoted(command, argument);
  }
  return command;
}

CWString DesktopEntryName(const CWString& fileName) {
  // The <= returns a name of exactly ".desktop" whole; e.g. "App.DESKTOP", 11 characters, loses
  // its last 8 and gives "App".
  if (fileName.size() <= kSuffix.size()) return fileName;
  const CWString tail = fileName.Right(static_cast<int>(kSuffix.size()));
  if (tail.CompareNoCase(kSuffix.data()) != 0) return fileName;
  return fileName.Left(static_cast<int>(fileName.size() - kSuffix.size()));
}

std::string BuildDesktopEntry(const CWString& name, const CWString& program,
                              const std::vector<CWString>& arguments) {
  CWString text = L"[Desktop Entry]\nType=Application\n";
  // Name goes through EscapeControls before EscapeDesktopValue, while Exec is only escaped, as its
  // parts must already pass FitsDesktopString.
  text.append(L"Name=").append(EscapeDesktopValue(EscapeControls(name))).append(L"\n");
  text.append(L"Exec=").append(EscapeDesktopValue(DesktopExecCommand(program, arguments)));
  text.append(L"\nIcon=").append(kLauncherIconName).append(L"\n");
  text.append(L"Terminal=true\n");
  return platform::EncodeUtf8(text);
}
