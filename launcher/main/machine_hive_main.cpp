// qorlauncher-machine-hive BINDIR: registers BINDIR/qorlauncher as the opener of qor12 and
// qorsr12 links in the machine hive, where shortcuts look the launcher up; the hive's other keys
// and comments stay as they are, and its folder is made (0755) when missing. Run by an
// administrator after installing (scripts/install-machine-hive).
#include <string>

#include "platform/console.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "platform/text.h"

namespace reg = platform::registry;

namespace {

int Register(const std::wstring& scheme, const std::wstring& command) {
  reg::Key key;
  const std::wstring path = L"Software\\Classes\\" + scheme + L"\\shell\\open\\command";
  if (const int error = reg::CreateKey(reg::Root::LocalMachine, path, reg::kView64, key)) {
    return error;
  }
  return reg::SetValue(key, L"", reg::kTypeString, reg::ToRegString(command));
}

int Fail(const std::string& text, int code) {
  platform::WriteStderr(text + ": error " + std::to_string(code) + "\n");
  platform::FlushConsole();
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  platform::InitProcessLocale();
  const std::wstring bindir = argc == 2 ? platform::DecodeUtf8(argv[1]) : std::wstring();
  // The command quotes the program, so a quote inside would end it early.
  if (!bindir.starts_with(L"/") || bindir.find(L'"') != std::wstring::npos) {
    return Fail("usage: qorlauncher-machine-hive BINDIR (an absolute folder without quotes)", 87);
  }
  const std::string shownHive = platform::EncodeUtf8(reg::HiveFile(reg::Root::LocalMachine));
  const std::wstring command = L"\"" + bindir + L"/qorlauncher\" \"%1\"";
  for (const wchar_t* scheme : {L"qor12", L"qorsr12"}) {
    if (const int error = Register(scheme, command))
      return Fail("cannot write " + shownHive, error);
  }
  platform::WriteStdout(shownHive + ": qor12 and qorsr12 links open " +
                        platform::EncodeUtf8(bindir) + "/qorlauncher\n");
  platform::FlushConsole();
  return 0;
}
