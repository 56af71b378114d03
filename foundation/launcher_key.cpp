// The launcher key's choice and its text reader.
#include "foundation/launcher_key.h"

namespace reg = platform::registry;

RegStorage OpenLauncherKey() {
  reg::Key parent;
  // Only whether the parent opens in the 64-bit view decides which key is used. The key itself is
  // never checked here.
  const bool current = reg::OpenKey(reg::Root::LocalMachine, L"Software\\Halcyra\\QOR",
                                    reg::Access::Read, reg::kView64, parent) == 0;
  return RegStorage(current ? L"LM\\Software\\Halcyra\\QOR\\QOR Launcher"
                            : L"LM\\Software\\Quillon\\QOR Launcher",
                    1, current ? reg::kView64 : reg::kView32);
}

int ReadLauncherString(const char* name, CWString& out) {
  RegStorage store = OpenLauncherKey();
  store.UseBaseKeyAsSection();
  // The empty default makes a missing value give an empty `out` and length 0.
  return store.ReadString(out, L"", CWString(name), L"");
}
