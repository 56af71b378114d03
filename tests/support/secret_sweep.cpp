// The secrets sweep that follows launcher runs.
#include "tests/support/secret_sweep.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace qortest {
namespace {

namespace fs = std::filesystem;

// UTF-8 bytes as UTF-16LE; an ill-formed byte stands for itself.
std::string Utf16Le(const std::string& utf8) {
  std::string out;
  const auto put = [&out](unsigned unit) {
    out += static_cast<char>(unit & 0xFF);
    out += static_cast<char>(unit >> 8);
  };
  for (size_t i = 0; i < utf8.size();) {
    const auto byte = static_cast<unsigned char>(utf8[i]);
    const size_t length = byte < 0x80    ? 1
                          : byte >= 0xF0 ? 4
                          : byte >= 0xE0 ? 3
                          : byte >= 0xC0 ? 2
                                         : 1;
    if (length == 1 || i + length > utf8.size()) {
      put(byte);
      ++i;
      continue;
    }
    unsigned code = byte & (0x7F >> length);
    for (size_t k = 1; k < length; ++k) code = (code << 6) | (utf8[i + k] & 0x3F);
    if (code >= 0x10000) {
      put(0xD800 + ((code - 0x10000) >> 10));
      put(0xDC00 + ((code - 0x10000) & 0x3FF));
    } else {
      put(code);
    }
    i += length;
  }
  return out;
}

void Search(const std::vector<std::string>& secrets, const std::string& text, size_t from,
            const std::string& place, std::vector<std::string>& found) {
  for (const std::string& secret : secrets) {
    const std::string forms[2] = {secret, Utf16Le(secret)};
    for (int wide = 0; wide < 2; ++wide) {
      const size_t at = text.find(forms[wide], from);
      if (at != std::string::npos) {
        found.push_back("\"" + secret + "\" in " + place + " at offset " + std::to_string(at) +
                        (wide ? " (UTF-16LE)" : ""));
      }
    }
  }
}

}  // namespace

FileSnapshot SnapshotFiles(const std::string& root, const std::vector<std::string>& exempt) {
  FileSnapshot files;
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(root, error);
       it != fs::recursive_directory_iterator(); it.increment(error)) {
    if (!it->is_regular_file(error) || it->is_symlink(error)) continue;
    const std::string path = it->path().string();
    const bool skipped = std::any_of(exempt.begin(), exempt.end(), [&](const std::string& e) {
      // The file, a folder's files, and the file's writer's temporary siblings ("<file>.tmp.N").
      return path == e || path.starts_with(e.ends_with('/') ? e : e + "/") ||
             path.starts_with(e + ".");
    });
    if (skipped) continue;
    std::ifstream file(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    files[path] = bytes.str();
  }
  return files;
}

std::vector<std::string> FindSecrets(const std::vector<std::string>& secrets,
                                     const std::string& out, const std::string& err,
                                     const FileSnapshot& before, const FileSnapshot& after) {
  std::vector<std::string> found;
  Search(secrets, out, 0, "standard output", found);
  Search(secrets, err, 0, "standard error", found);
  for (const auto& [path, bytes] : after) {
    const auto old = before.find(path);
    size_t from = 0;
    if (old != before.end()) {
      const auto [changed, unused] =
          std::mismatch(bytes.begin(), bytes.end(), old->second.begin(), old->second.end());
      if (changed == bytes.end()) continue;
      from = static_cast<size_t>(changed - bytes.begin());
    }
    Search(secrets, bytes, from, path, found);
  }
  return found;
}

}  // namespace qortest
