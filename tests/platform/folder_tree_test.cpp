// Writing below a root folder: kinds seen without following links, folders made and files
// created only inside it, never through a link, and named only when complete.
#include "platform/folder_tree.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "platform/text.h"
#include "tests/support/sandbox.h"
#include "tests/support/scoped_env.h"

namespace {

namespace fs = std::filesystem;

std::wstring Wide(const std::string& text) { return platform::DecodeUtf8(text); }

// The names in `folder`, links included.
std::set<std::string> Names(const std::string& folder) {
  std::set<std::string> names;
  // directory_iterator yields each entry, links included, under its own name, without "." or "..".
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename());
  return names;
}

TEST(FolderTreeTest, KindsAreSeenWithoutFollowingLinks) {
  qortest::Sandbox box;
  const std::string root = box.work + "/root";
  platform::FolderTree tree;
  // Opening a deeper path first makes the root and each folder up to it, as checked at the end.
  // The same tree object is then reopened on the root itself.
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
  // Both links are planted after the tree was opened, pointing outside the root.
  fs::create_symlink(outside + "/victim", root + "/file");
  fs::create_directory_symlink(outside, root + "/folder");

  // Making folders through a link gives 80, and creating a file through one fails; nothing appears
  // outside.
  EXPECT_EQ(platform::MakeFoldersBelow(tree, L"folder/sub"), 80);
  platform::FileWriter through;
  EXPECT_NE(platform::CreateFileBelow(tree, L"folder/x", through), 0);
  EXPECT_FALSE(fs::exists(outside + "/sub"));
  EXPECT_FALSE(fs::exists(outside + "/x"));

  platform::FileWriter file;
  // A file created at a link's name replaces the link instead of writing through it to the victim.
  ASSERT_EQ(platform::CreateFileBelow(tree, L"file", file), 0);
  EXPECT_EQ(file.Write("new"), 3);
  // With true, the finished file gets mode 0755; the second argument becomes its modification time
  // in seconds, 1000000000 here.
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
  // Discard leaves nothing at the name. The same writer then tries "a", an existing folder, and
  // gets 80.
  partial.Discard();
  EXPECT_FALSE(fs::exists(root + "/a/b/part"));
  EXPECT_EQ(platform::CreateFileBelow(tree, L"a", partial), 80);
}

// A link standing at the root's own last name is replaced by a real folder and reported by
// ReplacedLink. Links among its parents (relocated) are followed, with or without a trailing
// slash. A root that is a plain file gives 3.
TEST(FolderTreeTest, ALinkAtTheRootsOwnNameIsReplacedItsParentsMayBeLinks) {
  qortest::Sandbox box;
  const std::string outside = box.work + "/outside";
  const std::string real = box.work + "/real";
  fs::create_directories(outside);
  fs::create_directories(real);
  fs::create_directory_symlink(real, box.work + "/relocated");
  for (const std::string& root : {box.work + "/relocated/cache", box.work + "/relocated/cache/"}) {
    SCOPED_TRACE(root);
    // Each pass puts the link back, since the previous pass replaced it with a folder.
    fs::remove_all(real + "/cache");
    fs::create_directory_symlink(outside, real + "/cache");
    platform::FolderTree tree;
    ASSERT_EQ(platform::OpenFolderTree(Wide(root), tree), 0);
    EXPECT_TRUE(tree.ReplacedLink());
    platform::FileWriter file;
    ASSERT_EQ(platform::CreateFileBelow(tree, L"f", file), 0);
    EXPECT_EQ(file.Finish(false, 0), 0);
    EXPECT_TRUE(fs::is_regular_file(real + "/cache/f"));
    // Nothing landed in the folder the replaced link pointed to.
    EXPECT_TRUE(fs::is_empty(outside));
    ASSERT_EQ(platform::OpenFolderTree(Wide(root), tree), 0);
    // A second open finds a real folder already, so nothing is replaced.
    EXPECT_FALSE(tree.ReplacedLink());
  }
  std::ofstream(box.work + "/file") << "x";
  platform::FolderTree tree;
  EXPECT_EQ(platform::OpenFolderTree(Wide(box.work + "/file"), tree), 3);
}

// Runs once with unnamed private files and once with QOR_TEST_NO_TMPFILE set to force named ones.
// Either way, new contents reach a name only at Finish, and an abandoned writer leaves no name
// behind.
TEST(FolderTreeTest, FilesReachTheirNameOnlyWhenFinished) {
  for (const bool named : {false, true}) {
    SCOPED_TRACE(named ? "named private files" : "unnamed private files");
    qortest::ScopedEnv env;
    if (named) env.Set("QOR_TEST_NO_TMPFILE", "1");
    qortest::Sandbox box;
    const std::string root = box.work + "/root";
    platform::FolderTree tree;
    ASSERT_EQ(platform::OpenFolderTree(Wide(root), tree), 0);
    std::ofstream(root + "/old") << "old";
    fs::create_hard_link(root + "/old", box.work + "/hard");

    platform::FileWriter replacing;
    ASSERT_EQ(platform::CreateFileBelow(tree, L"old", replacing), 0);
    EXPECT_EQ(replacing.Write("new"), 3);
    platform::FileWriter fresh;
    ASSERT_EQ(platform::CreateFileBelow(tree, L"fresh", fresh), 0);
    EXPECT_EQ(fresh.Write("fresh"), 5);
    {
      platform::FileWriter dropped;
      ASSERT_EQ(platform::CreateFileBelow(tree, L"dropped", dropped), 0);
      // With named private files, the root holds old plus one private name each for replacing,
      // fresh and dropped, 4 in all. Otherwise it holds only old.
      dropped.Write("half");
      // Only where unnamed files are missing does an unfinished file show, under a name of
      // its own.
      EXPECT_EQ(Names(root).size(), named ? 4u : 1u);
    }
    // Until Finish, the name being replaced still shows its old bytes and a fresh name does not
    // exist.
    EXPECT_EQ(qortest::ReadFileBytes(root + "/old"), "old");
    EXPECT_EQ(platform::KindBelow(tree, L"fresh"), platform::EntryKind::None);

    EXPECT_EQ(replacing.Finish(false, 1000000000), 0);
    EXPECT_EQ(fresh.Finish(true, 1000000000), 0);
    // Destroying dropped took its private name away, so only the two finished names remain.
    EXPECT_EQ(Names(root), (std::set<std::string>{"fresh", "old"}));
    EXPECT_EQ(qortest::ReadFileBytes(root + "/old"), "new");
    EXPECT_EQ(qortest::ReadFileBytes(root + "/fresh"), "fresh");
    // The old file was replaced, not written through: its other name keeps the old bytes.
    EXPECT_EQ(qortest::ReadFileBytes(box.work + "/hard"), "old");
  }
}

TEST(FolderTreeTest, PrivateFilesByPathArePublishedUnderEitherName) {
  qortest::Sandbox box;
  const std::string folder = box.work + "/store";
  fs::create_directories(folder + "/taken");
  fs::create_directory_symlink(folder, box.work + "/link");
  std::ofstream(box.work + "/victim") << "victim";
  fs::create_symlink(box.work + "/victim", folder + "/pkg");

  // Preset to -1, so the check below shows CreatePrivate wrote 0.
  int error = -1;
  // The folder may be reached through a link; a link at the name is replaced, not followed.
  platform::FileWriter file =
      platform::FileWriter::CreatePrivate(Wide(box.work + "/link/pkg"), error);
  ASSERT_EQ(error, 0);
  file.Write("body");
  EXPECT_EQ(file.Publish(), 0);
  // Publishing closes the writer.
  EXPECT_FALSE(file.IsOpen());
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(folder + "/pkg")));
  EXPECT_EQ(qortest::ReadFileBytes(folder + "/pkg"), "body");
  EXPECT_EQ(qortest::ReadFileBytes(box.work + "/victim"), "victim");

  // Assigning a new writer to file is safe here, because the previous one was already published
  // and closed.
  file = platform::FileWriter::CreatePrivate(Wide(folder + "/pkg"), error);
  file.Write("error body");
  // PublishAs gives the file a sibling name in the same folder and leaves pkg as it was.
  EXPECT_EQ(file.PublishAs(L"pkg.downloaderror"), 0);
  EXPECT_EQ(qortest::ReadFileBytes(folder + "/pkg.downloaderror"), "error body");
  EXPECT_EQ(qortest::ReadFileBytes(folder + "/pkg"), "body");

  file = platform::FileWriter::CreatePrivate(Wide(folder + "/pkg"), error);
  // A folder at the new name refuses publishing with 80 and stays empty.
  EXPECT_EQ(file.PublishAs(L"taken"), 80);
  EXPECT_TRUE(fs::is_empty(folder + "/taken"));

  const struct {
    std::string path;
    int error;
  } refused[] = {{folder + "/taken", 80}, {folder + "/", 80}, {folder + "/missing/pkg", 3}};
  for (const auto& c : refused) {
    file = platform::FileWriter::CreatePrivate(Wide(c.path), error);
    EXPECT_EQ(error, c.error) << c.path;
    EXPECT_FALSE(file.IsOpen()) << c.path;
  }
  // Neither the refused publish nor the refused creations left a private name behind in the
  // folder.
  EXPECT_EQ(Names(folder), (std::set<std::string>{"pkg", "pkg.downloaderror", "taken"}));
}

}  // namespace
