// Test helper: hive texts that register a launcher for qor12 links, as an installation or a
// user would.
#pragma once

#include <string>

namespace qortest {

// A hive file whose `root` key (HKEY_LOCAL_MACHINE or HKEY_CURRENT_USER) holds the qor12 open
// command with `command` (already in .reg string syntax) as its unnamed value.
inline std::string Qor12CommandHive(const std::string& root, const std::string& command) {
  return "Windows Registry Editor Version 5.00\n\n[" + root +
         "\\Software\\Classes\\qor12\\shell\\open\\command]\n@=\"" + command + "\"\n";
}

// The command as the installation registers it: the program quoted, then "%1".
inline std::string QuotedCommand(const std::string& program) {
  return "\\\"" + program + "\\\" \\\"%1\\\"";
}

}  // namespace qortest
