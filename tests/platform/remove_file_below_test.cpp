// Removing a file below a folder tree: files and links go, and so does a link or file standing
// where a folder belongs; what a link names stays, folders are refused.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/folder_tree.h"
#include "platform/text.h"
#include "tests/support/sandbox.h"

namespace {

namespace fs = std::filesystem;

TEST(RemoveFileBelowTest, FilesAndLinksOnlyAndWhatBlocksTheWay) {
  qortest::Sandbox sandbox;
  const std::string root = sandbox.work + "/tree";
  const std::string outside = sandbox.tmp + "/outside";
  fs::create_directories(root + "/sub/folder");
  fs::create_directories(outside);
  std::ofstream(root + "/sub/file") << "x";
  std::ofstream(root + "/sub/blocking") << "x";
  std::ofstream(outside + "/kept") << "x";
  fs::create_symlink(outside + "/kept", root + "/sub/link");
  fs::create_directory_symlink(outside, root + "/linked");
  platform::FolderTree tree;
  ASSERT_EQ(platform::OpenFolderTree(platform::DecodeUtf8(root), tree), 0);
  struct Case {
    const wchar_t* relative;
    int expected;
  };
  // A link or file where a folder belongs goes itself; the entry below it is missing then.
  const Case cases[] = {
      {L"sub/file", 0},     {L"sub/file", 2},    {L"sub/link", 0},       {L"sub/folder", 80},
      {L"linked/kept", 0},  {L"linked/kept", 3}, {L"sub/blocking/x", 0}, {L"sub/blocking/x", 3},
      {L"missing/file", 3}, {L"sub/missing", 2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(platform::RemoveFileBelow(tree, c.relative), c.expected)
        << platform::EncodeUtf8(c.relative);
  }
  EXPECT_FALSE(fs::exists(fs::symlink_status(root + "/sub/link")));
  EXPECT_FALSE(fs::exists(fs::symlink_status(root + "/linked")));
  EXPECT_TRUE(fs::exists(outside + "/kept"));
  EXPECT_TRUE(fs::is_directory(root + "/sub/folder"));
}

}  // namespace
