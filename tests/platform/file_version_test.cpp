// Version markers read from files: where a marker may lie in the stream, which forms count, and
// the markers of the built launchers.
#include "platform/file_version.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "platform/text.h"
#include "tests/support/sandbox.h"

namespace {

// With 64 KiB blocks, the 18-byte key in "across two blocks" starts 10 bytes before a block
// boundary. In "the key across two blocks" only 5 of its bytes come before the boundary.
constexpr size_t kBlock = 64 * 1024;

std::string Filler(size_t size) { return std::string(size, 'x'); }

std::string Text(const platform::FileVersion& v) {
  return std::to_string(v[0]) + "." + std::to_string(v[1]) + "." + std::to_string(v[2]) + "." +
         std::to_string(v[3]);
}

// A marker needs exactly four dot-separated decimal parts, each at most 65535. It may be ended by
// a space, a NUL, a ';' or the end of the file. A trailing dot, an empty part or a fifth part
// gives 1813. A key with no digits after it does not stop the search, and the first marker with
// digits sets the result.
TEST(FileVersionTest, MarkersAnywhereInTheStreamAndTheirForms) {
  const std::string key = "QOR_VERSION_IDENT=";
  const struct {
    const char* label;
    std::string bytes;
    int result;
    const char* version;
  } cases[] = {
      {"at the start", key + "1.2.3.4", 0, "1.2.3.4"},
      {"ended by a NUL", key + "12.5.4.9877" + std::string(1, '\0') + "rest", 0, "12.5.4.9877"},
      {"across two blocks", Filler(kBlock - 10) + key + "65535.0.7.1 tail", 0, "65535.0.7.1"},
      {"the key across two blocks", Filler(kBlock - 5) + key + "3.3.3.3;", 0, "3.3.3.3"},
      {"at the end", Filler(3 * kBlock) + key + "9.8.7.6", 0, "9.8.7.6"},
      {"the bare key first", key + std::string(1, '\0') + key + "5.6.7.8", 0, "5.6.7.8"},
      {"the first marker decides", key + "1.1.1.1 " + key + "2.2.2.2", 0, "1.1.1.1"},
      {"three parts", key + "1.2.3 then", 1813, nullptr},
      {"five parts", key + "1.2.3.4.5", 1813, nullptr},
      {"a trailing dot", key + "1.2.3.4.", 1813, nullptr},
      {"65536", key + "1.2.3.65536", 1813, nullptr},
      {"an empty part", key + "1..2.3", 1813, nullptr},
      {"no marker", Filler(kBlock + 7), 1813, nullptr},
      {"the key alone at the end", Filler(10) + key, 1813, nullptr},
      {"an empty file", "", 1813, nullptr},
  };
  qortest::Sandbox box;
  const std::string path = box.work + "/program";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << c.bytes;
    platform::FileVersion version{7, 7, 7, 7};
    EXPECT_EQ(platform::ReadFileVersion(platform::DecodeUtf8(path), version), c.result);
    if (c.version != nullptr) {
      EXPECT_EQ(Text(version), c.version);
    }
  }
  platform::FileVersion version{};
  // A missing file gives 2 and a folder gives 5.
  EXPECT_EQ(platform::ReadFileVersion(platform::DecodeUtf8(box.work + "/missing"), version), 2);
  EXPECT_EQ(platform::ReadFileVersion(platform::DecodeUtf8(box.work), version), 5);
}

// Both built editions carry the version text given to the build, and the fake launcher carries
// 99.1.2.3.
TEST(FileVersionTest, BuiltLaunchersCarryTheirVersion) {
  const struct {
    std::string path;
    std::string version;
  } programs[] = {
      {qortest::LauncherPath(qortest::Edition::Main64), QOR_LAUNCHER_VERSION_TEXT},
      {qortest::LauncherPath(qortest::Edition::Compat32), QOR_LAUNCHER_VERSION_TEXT},
      {QOR_FAKE_LAUNCHER, "99.1.2.3"},
  };
  for (const auto& program : programs) {
    SCOPED_TRACE(program.path);
    platform::FileVersion version{};
    ASSERT_EQ(platform::ReadFileVersion(platform::DecodeUtf8(program.path), version), 0);
    EXPECT_EQ(Text(version), program.version);
  }
}

}  // namespace
