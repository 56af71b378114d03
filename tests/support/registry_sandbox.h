// Test helper: a sandbox whose registry/ folder holds both hives (QOR_TEST_REGISTRY_DIR) for
// the helper's lifetime, with the hive files written and read as bytes.
#pragma once

#include <cstdio>
#include <fstream>
#include <string>

#include "tests/support/sandbox.h"
#include "tests/support/scoped_env.h"

namespace qortest {

class RegistrySandbox {
 public:
  RegistrySandbox() { env.Set("QOR_TEST_REGISTRY_DIR", sandbox.registry); }

  std::string MachineFile() const { return sandbox.registry + "/machine.reg"; }
  std::string UserFile() const { return sandbox.registry + "/user.reg"; }

  // Replaces the file by a new one (a new inode, so no cached reading of the old one is reused).
  static void WriteFile(const std::string& path, const std::string& bytes) {
    const std::string temporary = path + ".test";
    std::ofstream(temporary, std::ios::binary) << bytes;
    std::rename(temporary.c_str(), path.c_str());
  }
  void WriteMachine(const std::string& bytes) const { WriteFile(MachineFile(), bytes); }
  void WriteUser(const std::string& bytes) const { WriteFile(UserFile(), bytes); }

  std::string ReadMachine() const { return ReadFileBytes(MachineFile()); }
  std::string ReadUser() const { return ReadFileBytes(UserFile()); }

  Sandbox sandbox;
  ScopedEnv env;
};

}  // namespace qortest
