// Test helper: the desktop tools that read entries as a desktop does (the validator and gio),
// each run in a sandbox, and a stand-in terminal that runs the entry's command itself.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/support/probe_record.h"
#include "tests/support/sandbox.h"

namespace qortest {

inline bool HasProgram(const std::string& path) { return access(path.c_str(), X_OK) == 0; }

// The reason to skip when the validator or gio is missing, else "".
inline std::string MissingDesktopTools() {
  for (const char* tool : {"/usr/bin/desktop-file-validate", "/usr/bin/gio"}) {
    if (!HasProgram(tool))
      return std::string(tool) +
             " is not installed (desktop-file-utils, "
             "libglib2.0-bin)";
  }
  return std::string();
}

// desktop-file-validate's exit code and its complaints.
inline RunResult ValidateEntry(const Sandbox& sandbox, const std::string& entry) {
  return RunProgram(sandbox, "/usr/bin/desktop-file-validate", {entry});
}

// Starts the entry with `gio launch`, PATH holding only a stand-in xterm (a terminal entry
// needs one) that runs the command it is given; the arguments the probe was started with.
inline std::vector<std::string> LaunchEntry(const Sandbox& sandbox, const std::string& entry) {
  const std::string folder = sandbox.root + "/terminal";
  mkdir(folder.c_str(), 0700);
  const std::string xterm = folder + "/xterm";
  std::ofstream(xterm) << "#!/bin/sh\n[ \"$1\" = -e ] && shift\nexec \"$@\"\n";
  chmod(xterm.c_str(), 0700);
  const std::string record = sandbox.tmp + "/probe.record";
  unlink(record.c_str());
  const RunResult run = RunProgram(sandbox, "/usr/bin/gio", {"launch", entry},
                                   {{"PATH", folder}, {"PROBE_RECORD", record}});
  if (run.exitCode != 0) return {"gio launch failed: " + run.err};
  return ParseProbeRecord(AwaitFile(record)).args;
}

}  // namespace qortest
