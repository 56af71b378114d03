// Folder walks over a small tree: depth limits, masks, empty folders, links at and below the
// root, odd names, roots that cannot be walked, and empty-folder tests.
#include "foundation/folder_enumerator.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/text.h"
#include "tests/support/sandbox.h"

namespace {

namespace fs = std::filesystem;

// root/ a.txt b.dat sub/{c.txt deep/d.txt} only-sub/inner/e.txt empty/ a:b/f.txt
//       link-out -> ../outside/ link-file -> a.txt link-nowhere -> missing
//       and two names no listing shows (a backslash, byte 0xFF)
class FolderEnumeratorTest : public ::testing::Test {
 protected:
  // Builds the pictured tree in the sandbox's work folder. "outside" sits beside root, so link-out
  // points out of the walked tree.
  FolderEnumeratorTest() : root(box.work + "/root") {
    for (const char* folder :
         {"/sub/deep", "/only-sub/inner", "/empty", "/a:b", "/../outside/in"}) {
      fs::create_directories(root + folder);
    }
    for (const char* file :
         {"/a.txt", "/b.dat", "/sub/c.txt", "/sub/deep/d.txt", "/only-sub/inner/e.txt",
          "/a:b/f.txt", "/../outside/x.txt", "/back\\slash.txt", "/bad\xff.txt"}) {
      std::ofstream(root + file) << "data";
    }
    fs::create_directory_symlink(box.work + "/outside", root + "/link-out");
    fs::create_symlink(root + "/a.txt", root + "/link-file");
    fs::create_symlink(root + "/missing", root + "/link-nowhere");
  }

  // Returns each folder key in map order with the root prefix cut off, so "/" stands for the root
  // folder itself.
  std::vector<std::string> Keys() const {
    std::vector<std::string> keys;
    for (const auto& [key, info] : walker.folders) {
      keys.push_back(platform::EncodeUtf8(key).substr(root.size()));
    }
    return keys;
  }

  // "<no entry>" marks a folder the walk never recorded, which keeps it apart from one recorded
  // with no files.
  std::vector<std::string> Files(const std::string& folder) const {
    std::vector<std::string> names;
    const auto found = walker.folders.find(CWString(root + folder));
    if (found == walker.folders.end()) return {"<no entry>"};
    for (const FileEnumerationInfo& file : found->second.fileList) {
      names.push_back(platform::EncodeUtf8(file.GetName()));
    }
    return names;
  }

  qortest::Sandbox box;
  std::string root;
  FolderEnumerator walker;
};

using Strings = std::vector<std::string>;

// maxDepth 0 walks without limit, and 1 keeps only the root. By default, folders holding no files,
// such as "/empty" and "/only-sub", get no key.
TEST_F(FolderEnumeratorTest, DepthLimits) {
  const struct {
    int maxDepth;
    Strings keys;
    int fileCount;
  } cases[] = {
      {0, {"/", "/a:b/", "/only-sub/inner/", "/sub/", "/sub/deep/"}, 8},
      {1, {"/"}, 4},
      {2, {"/", "/a:b/", "/sub/"}, 6},
  };
  for (const auto& c : cases) {
    // Each round calls SetRootPath again, and the keys then match each case exactly. So
    // SetRootPath empties the map the previous walk left.
    ASSERT_EQ(walker.SetRootPath(CWString(root)), 0);
    walker.maxDepth = c.maxDepth;
    EXPECT_EQ(walker.Enumerate(), 0);
    EXPECT_EQ(Keys(), c.keys) << c.maxDepth;
    // For depth 2, the four root entries plus f.txt in "/a:b/" and c.txt in "/sub/" make 6.
    EXPECT_EQ(walker.walk.fileCount, c.fileCount) << c.maxDepth;
  }
  // Links that are not junctions are files; the junction and odd names are absent.
  EXPECT_EQ(Files("/"), (Strings{"a.txt", "b.dat", "link-file", "link-nowhere"}));
  const FolderEnumerationInfo& top = walker.folders.begin()->second;
  // Entries come in sorted order. Index 0 is a.txt, a regular 4-byte file, and indexes 2 and 3 are
  // the two file links, marked as reparse points.
  EXPECT_EQ(top.fileList[0].attributes, kAttributeNormal);
  EXPECT_EQ(top.fileList[0].sizeLow, 4u);
  EXPECT_EQ(top.fileList[2].attributes, kAttributeReparsePoint);
  EXPECT_EQ(top.fileList[3].attributes, kAttributeReparsePoint);
  // The root's own entry is named "." and sits at depth 1, while files in "/sub/" sit at depth 2.
  EXPECT_EQ(top.filled, 1);
  EXPECT_EQ(top.name, L".");
  EXPECT_EQ(top.attributes, kAttributeDirectory);
  EXPECT_EQ(top.depth, 1);
  EXPECT_EQ(walker.folders.at(CWString(root + "/sub/")).fileList[0].depth, 2);
  // The deeper walk's keys stay when the map is not emptied.
  walker.maxDepth = 0;
  EXPECT_EQ(walker.Enumerate(), 0);
  EXPECT_EQ(Keys().size(), 5u);
}

// Mask matching ignores case and applies only to files. The keys therefore equal those of the
// unmasked walk, while the root lists only a.txt.
TEST_F(FolderEnumeratorTest, MaskSelectsFilesButEveryFolderIsEntered) {
  walker.SetRootPath(CWString(root));
  walker.fileMask = L"*.TXT";
  EXPECT_EQ(walker.Enumerate(), 0);
  EXPECT_EQ(Keys(), (Strings{"/", "/a:b/", "/only-sub/inner/", "/sub/", "/sub/deep/"}));
  EXPECT_EQ(Files("/"), Strings{"a.txt"});
  EXPECT_EQ(Files("/sub/"), Strings{"c.txt"});

  // At the limit the mask hides ".", so the own entry is fetched apart.
  walker.SetRootPath(CWString(root));
  walker.maxDepth = 1;
  EXPECT_EQ(walker.Enumerate(), 0);
  const FolderEnumerationInfo& top = walker.folders.at(CWString(root + "/"));
  EXPECT_EQ(top.filled, 1);
  EXPECT_EQ(top.name, L".");

  // Nothing matches at the limit: no listing opened.
  walker.SetRootPath(CWString(root));
  walker.fileMask = L"*.none";
  // With nothing matching at depth 1, Enumerate returns 2 and records no folder. Without a depth
  // limit it returns 0 and still records nothing.
  EXPECT_EQ(walker.Enumerate(), 2);
  EXPECT_TRUE(walker.folders.empty());
  walker.maxDepth = 0;
  EXPECT_EQ(walker.Enumerate(), 0);
  EXPECT_TRUE(walker.folders.empty());
}

TEST_F(FolderEnumeratorTest, EmptyFoldersListedOnRequest) {
  walker.SetRootPath(CWString(root));
  // With listEmptyFolders set, folders without files get keys too: "/only-sub/" has an empty file
  // list, and "/empty/" is marked filled.
  walker.listEmptyFolders = 1;
  EXPECT_EQ(walker.Enumerate(), 0);
  EXPECT_EQ(Keys(), (Strings{"/", "/a:b/", "/empty/", "/only-sub/", "/only-sub/inner/", "/sub/",
                             "/sub/deep/"}));
  EXPECT_EQ(Files("/only-sub/"), Strings{});
  EXPECT_EQ(walker.folders.at(CWString(root + "/empty/")).filled, 1);

  // A folder that cannot be listed still gets an entry, unfilled.
  walker.SetRootPath(CWString(root + "/missing"));
  // A missing root makes Enumerate return 2, yet the root still gets its key, with filled left at
  // 0.
  EXPECT_EQ(walker.Enumerate(), 2);
  ASSERT_EQ(Keys(), Strings{"/missing/"});
  EXPECT_EQ(walker.folders.begin()->second.filled, 0);
}

// A linked root is followed and keeps the link's name in its key, giving the same five folders.
// Relative and empty roots are refused with 87 by both SetRootPath and Enumerate, and a file given
// as root fails with 2.
TEST_F(FolderEnumeratorTest, LinkedRootIsFollowedAndBadRootsRefused) {
  fs::create_directory_symlink(root, box.work + "/root-link");
  walker.SetRootPath(CWString(box.work + "/root-link"));
  EXPECT_EQ(walker.Enumerate(), 0);
  EXPECT_EQ(walker.folders.size(), 5u);
  EXPECT_EQ(walker.folders.begin()->first, CWString(box.work + "/root-link/"));

  EXPECT_EQ(walker.SetRootPath(L"relative/path"), 87);
  EXPECT_EQ(walker.Enumerate(), 87);
  EXPECT_EQ(walker.SetRootPath(L""), 87);
  EXPECT_EQ(walker.Enumerate(), 87);
  EXPECT_TRUE(walker.folders.empty());
  walker.SetRootPath(CWString(root + "/a.txt"));
  EXPECT_EQ(walker.Enumerate(), 2);
}

// A dot file, or a name the listing cannot show, still makes a folder non-empty. A missing folder
// counts as empty, and a trailing slash makes no difference.
TEST_F(FolderEnumeratorTest, IsFolderEmpty) {
  fs::create_directories(box.work + "/dot");
  std::ofstream(box.work + "/dot/.config") << "x";
  fs::create_directories(box.work + "/odd");
  std::ofstream(box.work + "/odd/bad\xff") << "x";
  const struct {
    std::string folder;
    bool empty;
  } cases[] = {
      {root + "/empty", true},    {root + "/empty/", true},  {box.work + "/dot", false},
      {box.work + "/odd", false}, {root + "/missing", true}, {root + "/only-sub", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsFolderEmpty(CWString(c.folder)), c.empty) << c.folder;
  }
}

// Matching ignores case and covers the whole name, so "*.txt" misses "a.txt.bak". "*.*" matches a
// name without a dot and "." itself, "?" stands for exactly one character, and an empty mask
// matches nothing.
TEST(FileMaskTest, Matches) {
  const struct {
    const wchar_t* name;
    const wchar_t* mask;
    bool matches;
  } cases[] = {
      {L"a.txt", L"*.txt", true}, {L"A.TXT", L"*.txt", true},  {L"a.txt.bak", L"*.txt", false},
      {L"noext", L"*.*", true},   {L".", L"*.*", true},        {L".", L"?", true},
      {L"ab", L"?", false},       {L"abc", L"a?c", true},      {L"", L"*", true},
      {L"aXbXc", L"a*b*c", true}, {L"aXbXd", L"a*b*c", false}, {L"abc", L"", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MatchesFileMask(c.name, c.mask), c.matches) << c.name << " " << c.mask;
  }
}

}  // namespace
