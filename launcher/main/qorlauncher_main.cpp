// The entry of both editions; compiled a second time with QOR_EDITION_COMPAT32=1.
#include <vector>

#include "foundation/wide_string.h"
#include "launcher/launcher_main.h"
#include "launcher/module_check.h"
#include "platform/console.h"
#include "platform/edition.h"
#include "platform/process.h"
#include "platform/system_proxy.h"

int main(int argc, char** argv) {
  platform::KeepArgumentBytes(argc, argv);
  platform::InitProcessLocale();
#if defined(QOR_EDITION_COMPAT32) && QOR_EDITION_COMPAT32
  // The edition is set before the helper check because FindForeignModuleInHelper and
  // TrustedLoadInHelper only judge modules in the Main64 edition.
  platform::SetEdition(platform::Edition::Compat32);
#else
  platform::SetEdition(platform::Edition::Main64);
#endif
  // The helper is checked as the launcher checks itself.
  platform::RunSystemProxyHelperIfAsked(argc, argv, FindForeignModuleInHelper, TrustedLoadInHelper);
  // `arguments` owns the wide copies for the whole LauncherMain call. `vector` points into their
  // writable buffers, which LauncherMain edits in place, and ends with the nullptr where
  // CountArguments stops.
  std::vector<std::wstring> arguments;
  arguments.reserve(static_cast<size_t>(argc));
  for (int i = 0; i < argc; ++i) arguments.push_back(Utf8ToWide(argv[i]));
  std::vector<wchar_t*> vector;
  for (std::wstring& argument : arguments) vector.push_back(argument.data());
  vector.push_back(nullptr);
  const int code = LauncherMain(argc, vector.data());
  // The console is flushed before the exit code is returned.
  platform::FlushConsole();
  return code;
}
