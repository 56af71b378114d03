// Test helper: a sandbox whose home, configuration and temporary folders are the process's for
// one scope (the special folders rebuilt), with the log captured and small file helpers.
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "foundation/system_properties.h"
#include "platform/text.h"
#include "tests/support/log_capture.h"
#include "tests/support/sandbox.h"
#include "tests/support/scoped_env.h"

namespace qortest {

// Rebuilds the special folders when it goes, after the environment is restored.
struct FolderRefresh {
  FolderRefresh() = default;
  FolderRefresh(const FolderRefresh&) = delete;
  FolderRefresh& operator=(const FolderRefresh&) = delete;
  ~FolderRefresh() { SetFolderProperties(); }
};

class BrowserHome {
 public:
  BrowserHome() {
    env.Set("HOME", sandbox.home)
        .Set("XDG_CONFIG_HOME", sandbox.config)
        .Set("TMPDIR", sandbox.tmp)
        .Unset("QOR_TEST_FILE_FAULTS");
    SetFolderProperties();
  }

  // Writes `bytes` to `path` below the sandbox root, making its folders.
  std::string Write(const std::string& relative, const std::string& bytes, int mode = 0644) {
    const std::string path = sandbox.root + "/" + relative;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    chmod(path.c_str(), static_cast<mode_t>(mode));
    return path;
  }

  std::string Read(const std::string& relative) const {
    return ReadFileBytes(sandbox.root + "/" + relative);
  }

  static CWString Wide(const std::string& path) { return CWString(platform::DecodeUtf8(path)); }

  Sandbox sandbox;
  FolderRefresh refresh;
  ScopedEnv env;
  LogCapture log{sandbox.root + "/capture.log"};
};

}  // namespace qortest
