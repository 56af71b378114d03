// Test helper: a registry sandbox whose machine hive holds given values of the launcher key.
#pragma once

#include <string>

#include "tests/support/registry_sandbox.h"

namespace qortest {

class LauncherSettings : public RegistrySandbox {
 public:
  // Replaces the machine hive by the launcher key holding `values` (lines such as
  // "\"Name\"=dword:00000001\n"); "" leaves the key without values.
  void Write(const std::string& values) const {
    WriteMachine(
        "Windows Registry Editor Version 5.00\n"
        "[HKEY_LOCAL_MACHINE\\Software\\Halcyra\\QOR\\QOR Launcher]\n" +
        values);
  }
};

}  // namespace qortest
