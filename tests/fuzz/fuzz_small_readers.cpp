// Invariants of the small readers of outside text: a version number's text parses back to the
// same version, a whole version is taken exactly when it follows the rule, a program file's version
// is the one its marker carries, and a process read from a /proc tree is the one its folder names.
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>

#include "foundation/version_number.h"
#include "foundation/wide_string.h"
#include "platform/file_version.h"
#include "platform/process_list.h"
#include "tests/fuzz/fuzz_targets.h"
#include "tests/fuzz/scratch_folder.h"

namespace {

constexpr std::string_view kMarker = "QOR_VERSION_IDENT=";
constexpr size_t kBlock = 64 * 1024;

void CheckVersionNumber(std::string_view bytes) {
  const std::wstring text = Utf8ViewToWide(bytes.data(), bytes.size());
  VersionNumber version;
  if (!version.Parse(text.c_str())) return;
  FUZZ_CHECK(!version.IsEmpty());
  VersionNumber again;
  FUZZ_CHECK(again.Parse(version.GetText()));
  FUZZ_CHECK(again.text == version.text && again.format == version.format);
  FUZZ_CHECK(again.major == version.major && again.minor == version.minor);
  FUZZ_CHECK(again.build == version.build && again.revision == version.revision);
  const VersionNumber copy(version);
  FUZZ_CHECK(copy.text == version.text && !(copy < version) && !(version < copy));
}

// Whether `text` is a whole version by the rule, read another way than the reader does: blanks
// around it and one line end after it aside, one to four dot-separated runs of digits, each at
// most 2147483647.
bool IsWholeVersion(std::wstring text) {
  const auto trim = [](std::wstring& t) {
    const size_t first = t.find_first_not_of(L" \t");
    t = first == std::wstring::npos ? std::wstring() : t.substr(first);
    t.erase(t.find_last_not_of(L" \t") + 1);
  };
  trim(text);
  if (text.ends_with(L"\r\n")) {
    text.resize(text.size() - 2);
  } else if (text.ends_with(L"\n")) {
    text.pop_back();
  }
  trim(text);
  if (text.empty() || text.find_first_not_of(L"0123456789.") != std::wstring::npos) return false;
  size_t parts = 0;
  for (size_t start = 0; start <= text.size(); ++parts) {
    size_t end = text.find(L'.', start);
    if (end == std::wstring::npos) end = text.size();
    const std::wstring part = text.substr(start, end - start);
    const size_t digits = part.find_first_not_of(L'0');
    const std::wstring significant = digits == std::wstring::npos ? L"0" : part.substr(digits);
    if (part.empty() || significant.size() > 10 ||
        (significant.size() == 10 && significant > L"2147483647")) {
      return false;
    }
    start = end + 1;
  }
  return parts <= 4;
}

void CheckWholeVersion(std::string_view bytes) {
  const std::wstring text = Utf8ViewToWide(bytes.data(), bytes.size());
  VersionNumber version;
  version.Parse(L"7.7");
  const bool whole = ParseWholeVersion(text, version);
  FUZZ_CHECK(whole == IsWholeVersion(text));
  if (!whole) {
    FUZZ_CHECK(version.text == L"7.7");
    return;
  }
  // What is printed is a whole version again, with the same parts.
  VersionNumber again;
  FUZZ_CHECK(ParseWholeVersion(version.GetText(), again));
  FUZZ_CHECK(again.text == version.text);
  FUZZ_CHECK(again.major == version.major && again.minor == version.minor);
  FUZZ_CHECK(again.build == version.build && again.revision == version.revision);
  FUZZ_CHECK(version.major >= 0 && version.minor >= 0 && version.build >= 0 &&
             version.revision >= 0);
}

// The version after the first marker followed by a digit: four parts of one to five digits,
// each at most 65535, joined by "." and ending at neither digit nor "."; none otherwise.
std::optional<platform::FileVersion> MarkedVersion(std::string_view file) {
  size_t at = file.find(kMarker);
  while (at != std::string_view::npos) {
    const size_t value = at + kMarker.size();
    if (value < file.size() && file[value] >= '0' && file[value] <= '9') break;
    at = file.find(kMarker, at + 1);
  }
  if (at == std::string_view::npos) return std::nullopt;
  platform::FileVersion version{};
  size_t pos = at + kMarker.size();
  for (size_t part = 0; part < 4; ++part) {
    size_t digits = 0;
    unsigned value = 0;
    while (pos < file.size() && file[pos] >= '0' && file[pos] <= '9' && digits <= 5) {
      value = value * 10 + static_cast<unsigned>(file[pos++] - '0');
      ++digits;
    }
    if (digits == 0 || digits > 5 || value > 65535) return std::nullopt;
    version[part] = static_cast<std::uint16_t>(value);
    const bool dot = pos < file.size() && file[pos] == '.';
    if (part < 3 && !dot) return std::nullopt;
    if (part == 3 && dot) return std::nullopt;
    if (part < 3) ++pos;
  }
  return version;
}

void CheckFileVersion(std::uint8_t placement, std::string_view bytes) {
  // Placed so that the text straddles the reader's first block boundary, or at the start.
  std::string file;
  if ((placement & 0x80) != 0) file.assign(kBlock - (placement & 0x3F), 'x');
  file.append(bytes);
  const std::wstring path = ScratchFolder::Write("program", file).wstring();
  platform::FileVersion version{};
  const int result = platform::ReadFileVersion(path, version);
  const std::optional<platform::FileVersion> expected = MarkedVersion(file);
  FUZZ_CHECK(result == (expected ? 0 : 1813));
  if (expected) FUZZ_CHECK(version == *expected);
}

// The bytes, cut at NUL, become a process folder's stat, status, comm and maps files.
void CheckProcessList(std::uint8_t pidByte, std::string_view bytes) {
  const std::filesystem::path root = ScratchFolder::Path() / "proc";
  std::filesystem::remove_all(root);
  const int pid = 1 + pidByte * 131;
  const std::filesystem::path folder = root / std::to_string(pid);
  std::filesystem::create_directories(folder);
  std::filesystem::create_directories(root / "self");
  const char* names[] = {"stat", "status", "comm", "maps"};
  for (const char* name : names) {
    const size_t end = bytes.find('\0');
    const std::string_view part = bytes.substr(0, end);
    std::ofstream(folder / name, std::ios::binary)
        .write(part.data(), static_cast<std::streamsize>(part.size()));
    bytes.remove_prefix(end == std::string_view::npos ? bytes.size() : end + 1);
  }
  std::vector<platform::ProcessRecord> records;
  FUZZ_CHECK(platform::ListProcesses(records, root.wstring()) == 0);
  FUZZ_CHECK(records.size() <= 1);
  for (const platform::ProcessRecord& record : records) FUZZ_CHECK(record.pid == pid);
  std::vector<std::wstring> files;
  const int result = platform::ListFilesInUse(pid, files, root.wstring());
  FUZZ_CHECK(result == 0 || result == 2 || result == 5);
  if (result != 0) FUZZ_CHECK(files.empty());
  for (const std::wstring& file : files) {
    FUZZ_CHECK(!file.empty() && !file.ends_with(L" (deleted)"));
  }
}

}  // namespace

void FuzzSmallReaders(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return;
  // The first byte picks the reader; the second places a file's text.
  const std::string_view rest(reinterpret_cast<const char*>(data) + 2, size - 2);
  switch (data[0] % 3) {
    case 0:
      CheckVersionNumber(rest);
      CheckWholeVersion(rest);
      break;
    case 1:
      CheckFileVersion(data[1], rest);
      break;
    default:
      CheckProcessList(data[1], rest);
      break;
  }
}
