// Test helper: a sandbox whose registry/ folder holds both hives (QOR_TEST_REGISTRY_DIR) for
// the helper's lifetime, with the hive files written and read as bytes.
#pragma once

#include <cstdio>
#include <fstream>
#include <string>

#include "tests/support/sandbox.h"
#include "tests/support/scoped_env.h"

namespace qortest {

// Replaces the file by a new one holding `bytes` (a new inode, so that no cached reading of the
// old file is reused).
inline void ReplaceFileBytes(const std::string& path, const std::string& bytes) {
  const std::string temporary = path + ".test";
  std::ofstream(temporary, std::ios::binary) << bytes;
  std::rename(temporary.c_str(), path.c_str());
}

class RegistrySandbox {
 public:
  RegistrySandbox() { env.Set("QOR_TEST_REGISTRY_DIR", sandbox.registry); }

  std::string MachineFile() const { return sandbox.registry + "/machine.reg"; }
  std::string UserFile() const { return sandbox.registry + "/user.reg"; }

  void WriteMachine(const std::string& bytes) const { ReplaceFileBytes(MachineFile(), bytes); }
  void WriteUser(const std::string& bytes) const { ReplaceFileBytes(UserFile(), bytes); }

  std::string ReadMachine() const { return ReadFileBytes(MachineFile()); }
  std::string ReadUser() const { return ReadFileBytes(UserFile()); }

  Sandbox sandbox;
  ScopedEnv env;
};

}  // namespace qortest
