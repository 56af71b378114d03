// Reading regular files: codes for what cannot be read, streamed and whole reads.
#include "platform/input_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/text.h"
#include "tests/support/sandbox.h"

namespace {

std::wstring Wide(const std::string& path) { return platform::DecodeUtf8(path); }

TEST(InputFileTest, OpenRefusesWhatIsNotARegularFile) {
  qortest::Sandbox sandbox;
  std::ofstream(sandbox.tmp + "/file") << "x";
  // A FIFO is a path that exists but is not a regular file, so mkfifo must succeed for the case
  // below to test anything.
  ASSERT_EQ(mkfifo((sandbox.tmp + "/fifo").c_str(), 0600), 0);
  struct Case {
    std::string path;
    int code;
  };
  // Expected codes: 0 opens, 2 when the name or a folder above it is missing, 3 when a step of the
  // path is a regular file, and 5 for a folder, a FIFO or a device.
  const Case cases[] = {
      {sandbox.tmp + "/file", 0},
      {sandbox.tmp + "/missing", 2},
      {sandbox.tmp + "/missing/x", 2},
      {sandbox.tmp + "/file/x", 3},
      {sandbox.tmp, 5},
      {sandbox.tmp + "/fifo", 5},  // would block on open or read without a writer
      {"/dev/null", 5},
  };
  for (const Case& c : cases) {
    platform::InputFile file;
    EXPECT_EQ(file.Open(Wide(c.path)), c.code) << c.path;
  }
}

TEST(InputFileTest, ReadsEveryByteInPiecesAndWhole) {
  qortest::Sandbox sandbox;
  std::string content(100000, '\0');
  // i * 7 cut to a char runs through every byte value, zero included, so a read that stopped at a
  // NUL or changed bytes would show.
  for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 7);
  // The name holds "é" in UTF-8, so the file opens only if Wide and the reader's own encoding
  // round-trip it.
  const std::string path = sandbox.tmp + "/caf\xC3\xA9.bin";
  std::ofstream(path, std::ios::binary) << content;

  platform::InputFile file;
  ASSERT_EQ(file.Open(Wide(path)), 0);
  std::string read;
  // 4093 does not divide 100000, so the last piece is shorter than the buffer.
  std::byte block[4093];
  for (;;) {
    // got starts at 99 so the test sees that Read sets it; 0 marks the end.
    size_t got = 99;
    ASSERT_EQ(file.Read(block, got), 0);
    if (got == 0) break;
    read.append(reinterpret_cast<const char*>(block), got);
  }
  EXPECT_EQ(read, content);

  platform::InputFile moved = std::move(file);
  size_t got = 99;
  EXPECT_EQ(file.Read(block, got), 6);  // NOLINT: a moved-from reader is closed
  EXPECT_EQ(got, 0u);

  // "stale" must vanish, showing ReadWholeFile replaces the output rather than appending to it.
  std::string whole = "stale";
  EXPECT_EQ(platform::ReadWholeFile(Wide(path), whole), 0);
  EXPECT_EQ(whole, content);
  EXPECT_EQ(platform::ReadWholeFile(Wide(sandbox.tmp), whole), 5);
  EXPECT_EQ(platform::ReadWholeFile(Wide(sandbox.tmp + "/none"), whole), 2);

  EXPECT_EQ(platform::ReadWholeFile(Wide(path), whole, content.size()), 0);
  EXPECT_EQ(whole, content);
  // A limit one byte under the size gives 8 and leaves the output empty.
  EXPECT_EQ(platform::ReadWholeFile(Wide(path), whole, content.size() - 1), 8);
  EXPECT_EQ(whole, "");
}

}  // namespace
