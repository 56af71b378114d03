// Writing below a root folder: kinds seen without following links, folders made and files
// created only inside it, never through a link.
#include "platform/folder_tree.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "platform/text.h"
#include "tests/support/sandbox.h"

namespace {

namespace fs = std::filesystem;

std::wstring Wide(const std::string& text) { return platform::DecodeUtf8(text); }

TEST(FolderTreeTest, KindsAreSeenWithoutFollowingLinks) {
  qortest::Sandbox box;
  const std::string root = box.work + "/root";
  platform::FolderTree tree;
  ASSERT_EQ(platform::OpenFolderTree(Wide(root + "/made/on/open"), tree), 0);
  ASSERT_EQ(platform::OpenFolderTree(Wide(root), tree), 0);
  fs::create_directories(root + "/dir");
  std::ofstream(root + "/dir/file") << "x";
  fs::create_symlink(root + "/dir", root + "/link");
  mkfifo((root + "/fifo").c_str(), 0600);
  const struct {
    const char* path;
    platform::EntryKind kind;
  } cases[] = {
      {"", platform::EntryKind::Folder},        {"dir", platform::EntryKind::Folder},
      {"dir/file", platform::EntryKind::File},  {"link", platform::EntryKind::Link},
      {"link/file", platform::EntryKind::None}, {"fifo", platform::EntryKind::Other},
      {"missing", platform::EntryKind::None},   {"missing/x", platform::EntryKind::None},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(platform::KindBelow(tree, Wide(c.path)), c.kind) << c.path;
  }
  EXPECT_TRUE(fs::is_directory(root + "/made/on/open"));
}

TEST(FolderTreeTest, FilesReplaceLinksAndNeverPassThroughThem) {
  qortest::Sandbox box;
  const std::string root = box.work + "/root";
  const std::string outside = box.work + "/outside";
  fs::create_directories(outside);
  std::ofstream(outside + "/victim") << "victim";
  platform::FolderTree tree;
  ASSERT_EQ(platform::OpenFolderTree(Wide(root), tree), 0);
  fs::create_symlink(outside + "/victim", root + "/file");
  fs::create_directory_symlink(outside, root + "/folder");

  EXPECT_EQ(platform::MakeFoldersBelow(tree, L"folder/sub"), 80);
  platform::FileWriter through;
  EXPECT_NE(platform::CreateFileBelow(tree, L"folder/x", through), 0);
  EXPECT_FALSE(fs::exists(outside + "/sub"));
  EXPECT_FALSE(fs::exists(outside + "/x"));

  platform::FileWriter file;
  ASSERT_EQ(platform::CreateFileBelow(tree, L"file", file), 0);
  EXPECT_EQ(file.Write("new"), 3);
  EXPECT_EQ(file.Finish(true, 1000000000), 0);
  EXPECT_FALSE(fs::is_symlink(root + "/file"));
  EXPECT_EQ(qortest::ReadFileBytes(root + "/file"), "new");
  EXPECT_EQ(qortest::ReadFileBytes(outside + "/victim"), "victim");
  struct stat info {};
  ASSERT_EQ(stat((root + "/file").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0755u);
  EXPECT_EQ(info.st_mtime, 1000000000);

  ASSERT_EQ(platform::MakeFoldersBelow(tree, L"a/b"), 0);
  platform::FileWriter partial;
  ASSERT_EQ(platform::CreateFileBelow(tree, L"a/b/part", partial), 0);
  partial.Write("half");
  partial.Discard();
  EXPECT_FALSE(fs::exists(root + "/a/b/part"));
  EXPECT_EQ(platform::CreateFileBelow(tree, L"a", partial), 80);
}

}  // namespace
