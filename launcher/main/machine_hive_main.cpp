// qorlauncher-machine-hive BINDIR: registers BINDIR/qorlauncher as the opener of qor12 and
// qorsr12 links in the machine hive, where shortcuts look the launcher up; the hive's other keys
// and comments stay as they are, and its folder is made (0755) when missing. Run by an
// administrator after installing (scripts/install-machine-hive).
#include <string>
#include <vector>

#include "foundation/control_escaping.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "platform/text.h"

namespace reg = platform::registry;

namespace {

constexpr char kUsage[] =
    "usage: qorlauncher-machine-hive BINDIR\n"
    "Registers BINDIR/qorlauncher, the installed launcher, as the program qor12 and qorsr12 links\n"
    "and desktop shortcuts run, in the machine hive ";

int Register(const std::wstring& scheme, const std::wstring& command) {
  reg::Key key;
  const std::wstring path = L"Software\\Classes\\" + scheme + L"\\shell\\open\\command";
  if (const int error = reg::CreateKey(reg::Root::LocalMachine, path, reg::kView64, key)) {
    return error;
  }
  return reg::SetValue(key, L"", reg::kTypeString, reg::ToRegString(command));
}

int Fail(const std::string& text, int code) {
  platform::WriteStderr("qorlauncher-machine-hive: " + text + ": error " + std::to_string(code) +
                        "\n");
  platform::FlushConsole();
  return code;
}

bool AsksForHelp(const std::string& argument) {
  return argument == "--help" || argument == "-help" || argument == "-h";
}

}  // namespace

int main(int argc, char** argv) {
  platform::InitProcessLocale();
  const std::string shownHive = platform::EncodeUtf8(reg::HiveFile(reg::Root::LocalMachine));
  const std::string usage = kUsage + shownHive + ".\n";
  if (argc == 2 && AsksForHelp(argv[1])) {
    platform::WriteStdout(usage);
    platform::FlushConsole();
    return 0;
  }
  const std::wstring bindir = argc == 2 ? platform::DecodeUtf8(argv[1]) : std::wstring();
  // The command quotes the program, so a quote inside would end it early.
  if (!bindir.starts_with(L"/") || bindir.find(L'"') != std::wstring::npos) {
    platform::WriteStderr(usage);
    return Fail("BINDIR must be an absolute folder without quotes", 87);
  }
  const std::wstring program = bindir + L"/qorlauncher";
  const std::string shownProgram = platform::EncodeUtf8(EscapeControls(program));
  // A command naming no launcher would leave every shortcut dead.
  if (!platform::IsProgramFile(program)) return Fail(shownProgram + " is no program", 2);
  // The launcher logs a malformed hive's line; here it is told before the refusal.
  std::vector<std::wstring> problems;
  reg::SetProblemReporter([&](const std::wstring& text) { problems.push_back(text); });
  const std::wstring command = L"\"" + program + L"\" \"%1\"";
  for (const wchar_t* scheme : {L"qor12", L"qorsr12"}) {
    if (const int error = Register(scheme, command)) {
      for (const std::wstring& text : problems) {
        platform::WriteStderr(platform::EncodeUtf8(text) + "\n");
      }
      return Fail("cannot write " + shownHive + " (left as it was)", error);
    }
  }
  platform::WriteStdout(shownHive + ": qor12 and qorsr12 links open " + shownProgram + "\n");
  platform::FlushConsole();
  return 0;
}
