// The secrets sweep that follows launcher runs.
#include "tests/support/secret_sweep.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <utility>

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

// `text` with every byte but letters, digits and "-._~" as "%XX", in upper- or lower-case hex.
std::string PercentEncoded(const std::string& text, bool lower) {
  const char* digits = lower ? "0123456789abcdef" : "0123456789ABCDEF";
  std::string out;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (std::isalnum(byte) != 0 || c == '-' || c == '.' || c == '_' || c == '~') {
      out += c;
    } else {
      out += '%';
      out += digits[byte >> 4];
      out += digits[byte & 15];
    }
  }
  return out;
}

// The spellings a secret is looked for in: as given and percent-encoded, each also in UTF-16LE.
std::vector<std::pair<std::string, std::string>> Spellings(const std::string& secret) {
  std::vector<std::pair<std::string, std::string>> spellings;
  for (const std::string& form :
       {secret, PercentEncoded(secret, false), PercentEncoded(secret, true)}) {
    if (std::any_of(spellings.begin(), spellings.end(),
                    [&form](const auto& known) { return known.first == form; })) {
      continue;
    }
    spellings.emplace_back(form, form == secret ? "" : " (as " + form + ")");
    spellings.emplace_back(Utf16Le(form),
                           form == secret ? " (UTF-16LE)" : " (as " + form + ", UTF-16LE)");
  }
  return spellings;
}

bool IsHexDigit(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

// The byte value of the hex pair at `at`.
char HexByte(const std::string& text, size_t at) {
  return static_cast<char>(std::stoi(text.substr(at, 2), nullptr, 16));
}

// A trace dump's two columns, each with its rows joined: rows read "XXXX: " then 16 cells of
// "hh " or three blanks, then the bytes as characters; a secret a row splits shows joined.
struct DumpColumns {
  std::string hex;
  std::string text;
};

DumpColumns ReadDumpColumns(const std::string& text) {
  constexpr size_t kCells = 16;
  DumpColumns columns;
  for (size_t line = 0; line < text.size();) {
    size_t end = text.find('\n', line);
    if (end == std::string::npos) end = text.size();
    // A log line may start with its prefix: the row is found where its offset is.
    for (size_t row = text.find(": ", line); row != std::string::npos && row < end;
         row = text.find(": ", row + 1)) {
      if (row < line + 4 || !std::all_of(text.begin() + static_cast<long>(row - 4),
                                         text.begin() + static_cast<long>(row), IsHexDigit)) {
        continue;
      }
      const size_t cells = row + 2;
      if (cells + 3 * kCells > end) continue;
      size_t filled = 0;
      while (filled < kCells && IsHexDigit(text[cells + 3 * filled]) &&
             IsHexDigit(text[cells + 3 * filled + 1]) && text[cells + 3 * filled + 2] == ' ') {
        ++filled;
      }
      if (filled == 0) continue;
      for (size_t i = 0; i < filled; ++i) columns.hex += HexByte(text, cells + 3 * i);
      columns.text += text.substr(cells + 3 * kCells, filled);
      break;
    }
    line = end + 1;
  }
  return columns;
}

// The text read as UTF-16LE, each unit beyond one byte as "?" (a log's dump rows are ASCII).
std::string NarrowOfUtf16Le(const std::string& text) {
  std::string narrow;
  for (size_t i = 0; i + 1 < text.size(); i += 2) narrow += text[i + 1] == '\0' ? text[i] : '?';
  return narrow;
}

void Search(const std::vector<std::string>& secrets, const std::string& text, size_t from,
            const std::string& place, std::vector<std::string>& found) {
  const std::string narrow = NarrowOfUtf16Le(text.substr(from - from % 2));
  const DumpColumns dumps[] = {ReadDumpColumns(text.substr(from)), ReadDumpColumns(narrow)};
  for (const std::string& secret : secrets) {
    for (const auto& [form, spelling] : Spellings(secret)) {
      const size_t at = text.find(form, from);
      if (at != std::string::npos) {
        found.push_back("\"" + secret + "\" in " + place + " at offset " + std::to_string(at) +
                        spelling);
      }
      for (const DumpColumns& dump : dumps) {
        for (const std::string* column : {&dump.hex, &dump.text}) {
          if (column->find(form) == std::string::npos) continue;
          found.push_back("\"" + secret + "\" in " + place + ", in a trace dump's " +
                          (column == &dump.hex ? "hex" : "text") + " column" + spelling);
        }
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
