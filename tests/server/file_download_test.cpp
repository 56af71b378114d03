// Moving files by copy, and a download without a handle.
#include "server/file_download.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

#include "tests/support/sandbox.h"
#include "tests/support/scoped_context.h"

namespace {

namespace fs = std::filesystem;

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

TEST(MoveFileByCopy, MovesContentAndRemovesSource) {
  qortest::Sandbox box;
  const std::string source = box.work + "/a.bin";
  const std::string target = box.work + "/b.bin";
  std::string bytes(10000, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7);
  WriteFile(source, bytes);
  WriteFile(target, "old and longer than nothing");
  EXPECT_EQ(MoveFileByCopy(CWString(source), CWString(target)), 0);
  EXPECT_FALSE(fs::exists(source));
  EXPECT_EQ(qortest::ReadFileBytes(target), bytes);
}

TEST(MoveFileByCopy, FailuresKeepTheSource) {
  qortest::Sandbox box;
  const std::string source = box.work + "/a.bin";
  EXPECT_EQ(MoveFileByCopy(CWString(source), CWString(box.work + "/b.bin")), ENOENT);
  EXPECT_FALSE(fs::exists(box.work + "/b.bin"));
  WriteFile(source, "body");
  EXPECT_EQ(MoveFileByCopy(CWString(source), CWString(box.work + "/missing/b.bin")), ENOENT);
  EXPECT_EQ(qortest::ReadFileBytes(source), "body");
  // A folder opens for reading but cannot be read: nothing is copied and nothing left behind.
  EXPECT_EQ(MoveFileByCopy(CWString(box.work), CWString(box.work + "/c.bin")), EISDIR);
  EXPECT_FALSE(fs::exists(box.work + "/c.bin"));
  EXPECT_TRUE(fs::is_directory(box.work));
}

TEST(DownloadToFile, WithoutAHandleDoesNothing) {
  qortest::Sandbox box;
  const qortest::ScopedLauncherContext freshContext;
  long status = 99;
  EXPECT_EQ(DownloadToFile(L"http://127.0.0.1:1/x", CWString(box.work + "/x"), status), 0);
  EXPECT_EQ(status, 0);
  EXPECT_FALSE(fs::exists(box.work + "/x"));
}

}  // namespace
