// Test helper: the build installed as a packager stages it, `cmake --install` with DESTDIR into
// a folder of the sandbox, for a prefix the files do not lie in.
#pragma once

#include <string>

#include "tests/support/sandbox.h"

namespace qortest {

// The prefix a staged installation is made for; its files lie below the stage folder.
inline constexpr char kStagedPrefix[] = "/usr/local";

// Installs the build below `stage` for kStagedPrefix; the install command's result. The secret
// sweep leaves the stage alone: it holds only the build's files, too large to read at every run.
inline RunResult StageInstall(Sandbox& box, const std::string& stage) {
  box.AllowSecretsIn(stage);
  return RunProgram(box, QOR_CMAKE_COMMAND, {"--install", QOR_BUILD_DIR, "--prefix", kStagedPrefix},
                    {{"DESTDIR", stage}});
}

}  // namespace qortest
