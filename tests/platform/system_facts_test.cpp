// Kernel release parsing, folder creation, file writing and error texts.
#include "platform/system_facts.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <filesystem>

#include "platform/file_writer.h"
#include "platform/folders.h"
#include "platform/last_error.h"
#include "tests/support/sandbox.h"
#include "tests/support/scoped_env.h"

namespace {

TEST(SystemFactsTest, ParsesKernelReleases) {
  const struct {
    const wchar_t* release;
    int major;
    int minor;
  } cases[] = {
      {L"6.1.0-18-amd64", 6, 1},
      {L"5.15", 5, 15},
      {L"6", 6, 0},
      {L"6.", 6, 0},
      {L"", 0, 0},
      {L"abc", 0, 0},
      {L".5", 0, 0},
      {L"99999999999.3", INT_MAX, 3},
  };
  for (const auto& c : cases) {
    // Starting at -1 shows both outputs are set on every input, including "" and "abc", which give
    // 0 and 0.
    int major = -1, minor = -1;
    platform::ParseKernelRelease(c.release, major, minor);
    // Leading digits give the major and digits after the first dot the minor; text after them such
    // as "-18-amd64" is ignored, a missing part is 0, and an oversized major is clamped to
    // INT_MAX.
    EXPECT_EQ(major, c.major) << c.release;
    EXPECT_EQ(minor, c.minor) << c.release;
  }
}

TEST(SystemFactsTest, CreatesFoldersWithCodes) {
  qortest::Sandbox box;
  const std::wstring root(box.work.begin(), box.work.end());
  EXPECT_EQ(platform::CreateFolder(root + L"/private", true), 0);
  // A second create returns 183, and a missing parent returns 3.
  EXPECT_EQ(platform::CreateFolder(root + L"/private", true), 183);
  EXPECT_EQ(platform::CreateFolder(root + L"/missing/x", true), 3);
  struct stat info;
  ASSERT_EQ(stat((box.work + "/private").c_str(), &info), 0);
  // Created with true, the folder gets mode 0700.
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  // Skipped when running as root, where the 0500 mode on the parent would not stop the create.
  if (geteuid() != 0) {
    chmod(box.work.c_str(), 0500);
    EXPECT_EQ(platform::CreateFolder(root + L"/denied", false), 5);
  }
}

TEST(SystemFactsTest, FileWriterModesAndFailures) {
  qortest::Sandbox box;
  const std::wstring path = std::wstring(box.work.begin(), box.work.end()) + L"/f";
  int error = -1;
  {
    auto writer = platform::FileWriter::Open(path, platform::FileWriter::Mode::Append, error);
    ASSERT_EQ(error, 0);
    // Write returns the number of bytes written; Append keeps what is there, so the second writer
    // adds "c" after "ab".
    EXPECT_EQ(writer.Write("ab"), 2);
  }
  {
    auto writer = platform::FileWriter::Open(path, platform::FileWriter::Mode::Append, error);
    writer.Write("c");
  }
  EXPECT_EQ(qortest::ReadFileBytes(box.work + "/f"), "abc");
  {
    // Truncate empties the file as soon as it is opened, even with nothing written.
    auto writer = platform::FileWriter::Open(path, platform::FileWriter::Mode::Truncate, error);
    EXPECT_TRUE(writer.IsOpen());
  }
  EXPECT_EQ(qortest::ReadFileBytes(box.work + "/f"), "");

  auto missing =
      platform::FileWriter::Open(path + L"/x/y", platform::FileWriter::Mode::Append, error);
  EXPECT_FALSE(missing.IsOpen());
  // A missing folder in the path gives 3 and a closed writer.
  EXPECT_EQ(error, 3);
  // A link at the name is never written through, even a dangling one.
  std::filesystem::create_symlink(box.work + "/f", box.work + "/link");
  std::filesystem::create_symlink(box.work + "/absent", box.work + "/dangling");
  for (const std::wstring name : {L"/link", L"/dangling"}) {
    const std::wstring linkPath = std::wstring(box.work.begin(), box.work.end()) + name;
    const auto linked =
        platform::FileWriter::Open(linkPath, platform::FileWriter::Mode::Append, error);
    EXPECT_FALSE(linked.IsOpen());
    // Both a link to a file and a dangling link are refused with 80, so nothing is written to f
    // and absent is not created.
    EXPECT_EQ(error, 80);
  }
  EXPECT_EQ(qortest::ReadFileBytes(box.work + "/f"), "");
  EXPECT_FALSE(std::filesystem::exists(box.work + "/absent"));
  // A new file only where nothing, not even a link, holds the name.
  for (const std::wstring name : {L"/f", L"/link", L"/dangling"}) {
    const std::wstring taken = std::wstring(box.work.begin(), box.work.end()) + name;
    EXPECT_FALSE(
        platform::FileWriter::Open(taken, platform::FileWriter::Mode::CreateNew, error).IsOpen());
    // CreateNew refuses an existing file or any link at the name with 80; a fresh name opens and
    // the file gets owner read and write only.
    EXPECT_EQ(error, 80);
  }
  EXPECT_FALSE(std::filesystem::exists(box.work + "/absent"));
  {
    auto created =
        platform::FileWriter::Open(path + L"2", platform::FileWriter::Mode::CreateNew, error);
    ASSERT_EQ(error, 0);
    EXPECT_EQ(created.Write("n"), 1);
  }
  EXPECT_EQ(qortest::ReadFileBytes(box.work + "/f2"), "n");
  EXPECT_EQ(std::filesystem::status(box.work + "/f2").permissions(),
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  // Only a regular file is opened, and a FIFO without a reader is not waited for.
  ASSERT_EQ(mkfifo((box.work + "/fifo").c_str(), 0600), 0);
  const std::wstring fifo = std::wstring(box.work.begin(), box.work.end()) + L"/fifo";
  for (const std::wstring& other : {std::wstring(L"/dev/full"), fifo}) {
    EXPECT_FALSE(
        platform::FileWriter::Open(other, platform::FileWriter::Mode::Append, error).IsOpen());
    // /dev/full and a FIFO are not regular files and are refused with 80; the FIFO has no reader,
    // so the open must not wait for one.
    EXPECT_EQ(error, 80);
  }
  qortest::ScopedEnv env;
  env.Set("QOR_TEST_FILE_FAULTS", "write:112:" + box.work + "/f");
  auto full = platform::FileWriter::Open(path, platform::FileWriter::Mode::Append, error);
  // With the fault rule on f, Write returns -1 and the code is left in LastError.
  EXPECT_EQ(full.Write("x"), -1);
  EXPECT_EQ(platform::LastError(), 112);
  EXPECT_EQ(platform::ErrorMessage(112), L"There is not enough space on the disk.");
  // An unknown code has no message, so the optional is empty.
  EXPECT_FALSE(platform::ErrorMessage(99999).has_value());
}

}  // namespace
