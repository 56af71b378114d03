// Test support: after a launcher run, looks for every registered secret in its output and in
// the sandbox files it created or changed, in UTF-8 and in UTF-16LE, as given and
// percent-encoded, and in either column of a trace's hex dump (its rows joined).
#pragma once

#include <map>
#include <string>
#include <vector>

namespace qortest {

// The regular files below `root` and their bytes, leaving out each `exempt` file (with its
// temporary "<file>.*" siblings) and the files below each `exempt` folder.
using FileSnapshot = std::map<std::string, std::string>;
FileSnapshot SnapshotFiles(const std::string& root, const std::vector<std::string>& exempt);

// Every place a secret shows: "<secret> in <place> at offset <n>". Files new since `before` are
// searched whole, changed ones from their first changed byte.
std::vector<std::string> FindSecrets(const std::vector<std::string>& secrets,
                                     const std::string& out, const std::string& err,
                                     const FileSnapshot& before, const FileSnapshot& after);

}  // namespace qortest
