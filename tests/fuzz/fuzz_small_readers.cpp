// Invariants of the small readers of outside text: a version number's text parses back to the
// same version, and a program file's version is the one its marker carries.
#include <optional>
#include <string>
#include <string_view>

#include "foundation/version_number.h"
#include "foundation/wide_string.h"
#include "platform/file_version.h"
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

}  // namespace

void FuzzSmallReaders(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return;
  // The first byte picks the reader; the second places a file's text.
  const std::string_view rest(reinterpret_cast<const char*>(data) + 2, size - 2);
  switch (data[0] % 2) {
    case 0:
      CheckVersionNumber(rest);
      break;
    default:
      CheckFileVersion(data[1], rest);
      break;
  }
}
