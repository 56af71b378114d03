// The version marker read in 64 KiB blocks, keeping only the bytes a marker may straddle.
#include "platform/file_version.h"

#include <cstddef>
#include <span>
#include <string_view>

#include "platform/input_file.h"

namespace platform {

namespace {

constexpr std::string_view kMarker = "QOR_VERSION_IDENT=";
constexpr std::size_t kBlockSize = 64 * 1024;
constexpr int kNoVersion = 1813;

enum class Parse { Found, Refused, NeedMore };

// Parses four "."-joined parts at the start of `text`; NeedMore when `text` ends before the
// version does and more of the file follows. Five digits at most per part keep the carry small.
Parse ParseVersion(std::string_view text, bool atEnd, FileVersion& version) {
  int parts = 0;
  int digits = 0;
  unsigned value = 0;
  for (char c : text) {
    if (c >= '0' && c <= '9') {
      value = value * 10 + static_cast<unsigned>(c - '0');
      if (++digits > 5 || value > 65535) return Parse::Refused;
      continue;
    }
    if (digits == 0) return Parse::Refused;
    if (c != '.') {
      if (parts != 3) return Parse::Refused;
      version[3] = static_cast<std::uint16_t>(value);
      return Parse::Found;
    }
    if (parts == 3) return Parse::Refused;
    version[parts++] = static_cast<std::uint16_t>(value);
    digits = 0;
    value = 0;
  }
  if (!atEnd) return Parse::NeedMore;
  if (digits == 0 || parts != 3) return Parse::Refused;
  version[3] = static_cast<std::uint16_t>(value);
  return Parse::Found;
}

// Looks for the first marker followed by a digit in `buffer`; trims `buffer` to what a later
// block must be read with when undecided.
Parse Scan(std::string& buffer, bool atEnd, FileVersion& version) {
  std::size_t from = 0;
  for (;;) {
    const std::size_t at = buffer.find(kMarker, from);
    if (at == std::string::npos) break;
    const std::size_t value = at + kMarker.size();
    if (value == buffer.size()) {
      if (atEnd) return Parse::Refused;
      buffer.erase(0, at);
      return Parse::NeedMore;
    }
    if (buffer[value] >= '0' && buffer[value] <= '9') {
      const Parse parse = ParseVersion(std::string_view(buffer).substr(value), atEnd, version);
      if (parse == Parse::NeedMore) buffer.erase(0, at);
      return parse;
    }
    from = at + 1;
  }
  if (atEnd) return Parse::Refused;
  const std::size_t keep = kMarker.size() - 1;
  if (buffer.size() > keep) buffer.erase(0, buffer.size() - keep);
  return Parse::NeedMore;
}

}  // namespace

int ReadFileVersion(const std::wstring& path, FileVersion& version) {
  InputFile file;
  int result = file.Open(path);
  if (result != 0) return result;
  std::string buffer;
  std::string block(kBlockSize, '\0');
  for (;;) {
    std::size_t got = 0;
    result = file.Read(std::as_writable_bytes(std::span(block)), got);
    if (result != 0) return result;
    buffer.append(block, 0, got);
    FileVersion parts{};
    const Parse parse = Scan(buffer, got == 0, parts);
    if (parse == Parse::Found) {
      version = parts;
      return 0;
    }
    if (parse == Parse::Refused) return kNoVersion;
  }
}

}  // namespace platform
