// Test helper: looking for texts in the files a sandboxed run left, in UTF-8 or in the log's
// UTF-16LE.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/sandbox.h"

namespace qortest {

// The ASCII text as UTF-16LE, the way the log file holds it.
inline std::string Utf16(const std::string& ascii) {
  std::string out;
  for (char c : ascii) {
    out.push_back(c);
    out.push_back('\0');
  }
  return out;
}

// Files of the sandbox whose bytes hold `text` as UTF-8 or as UTF-16LE.
inline std::vector<std::string> FilesHolding(const Sandbox& sandbox, const std::string& text) {
  std::vector<std::string> found;
  for (const std::string& entry : sandbox.ListAll()) {
    const std::string path = sandbox.root + "/" + entry;
    if (!std::filesystem::is_regular_file(path)) continue;
    const std::string bytes = ReadFileBytes(path);
    if (bytes.find(text) != std::string::npos || bytes.find(Utf16(text)) != std::string::npos) {
      found.push_back(entry);
    }
  }
  return found;
}

// True when a log file of the sandbox holds `text`.
inline bool LogHolds(const Sandbox& sandbox, const std::string& text) {
  for (const std::string& file : FilesHolding(sandbox, text)) {
    if (file.ends_with(".log")) return true;
  }
  return false;
}

}  // namespace qortest
