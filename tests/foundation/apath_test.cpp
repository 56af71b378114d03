// Paths: parsing, text forms, joining, comparison and relative paths.
#include "foundation/apath.h"

#include <gtest/gtest.h>

#include "platform/last_error.h"

namespace {

// Copies the components into a vector so that whole lists can be compared with EXPECT_EQ.
std::vector<CWString> Components(const APath& path) {
  return std::vector<CWString>(path.components.begin(), path.components.end());
}

// Each case gives the text, whether it names a file, the result code, the components, the file
// name and the full path. In the accepted cases "." and ".." are folded away, repeated slashes
// collapse, and leading blanks are dropped while trailing ones are kept. When the text names a
// file, its last part becomes fileName. Relative text, backslashes, drive letters, texts such as
// "/a b/c:d" or "/a/b?c", and all-blank text give 87.
TEST(APathTest, Parse) {
  const struct {
    const wchar_t* text;
    bool file;
    int result;
    std::vector<CWString> components;
    const wchar_t* fileName;
    const wchar_t* fullPath;
  } cases[] = {
      {L"/a/b/f.txt", true, 0, {L"a", L"b"}, L"f.txt", L"/a/b/f.txt"},
      {L"/a/b/f.txt", false, 0, {L"a", L"b", L"f.txt"}, L"", L"/a/b/f.txt/"},
      {L"/a/./b/../c", false, 0, {L"a", L"c"}, L"", L"/a/c/"},
      {L"/a/b/..", true, 0, {L"a"}, L"", L"/a/"},
      {L"/a/b/", true, 0, {L"a", L"b"}, L"", L"/a/b/"},
      {L"//a///b", true, 0, {L"a"}, L"b", L"/a/b"},
      {L"/..", false, 0, {}, L"", L"/"},
      {L"/", true, 0, {}, L"", L"/"},
      {L"  /a/f ", true, 0, {L"a"}, L"f ", L"/a/f "},
      {L"/a b/c:d", true, 87, {}, L"", L""},
      {L"/a\\b", false, 87, {}, L"", L""},
      {L"/a/b?c", false, 87, {}, L"", L""},
      {L"a/b", false, 87, {}, L"", L""},
      {L"C:\\a", false, 87, {}, L"", L""},
      {L"   ", false, 87, {}, L"", L""},
      {L"", false, 0, {}, L"", L""},
  };
  for (const auto& c : cases) {
    APath path;
    // A stale component is planted first. The cases then show that Parse replaces the list, and
    // that a refused text leaves it empty.
    path.components = {L"stale"};
    // The last error is cleared first, so the check below shows that Parse itself sets it to a
    // failing result.
    platform::SetLastError(0);
    EXPECT_EQ(path.Parse(c.text, c.file), c.result) << c.text;
    EXPECT_EQ(platform::LastError(), c.result) << c.text;
    EXPECT_EQ(Components(path), c.components) << c.text;
    EXPECT_EQ(path.fileName, c.fileName) << c.text;
    EXPECT_EQ(path.GetFullPath(), c.fullPath) << c.text;
    // An empty text parses with 0 but still does not count as valid.
    EXPECT_EQ(path.IsValid(), c.result == 0 && *c.text != 0) << c.text;
  }
}

// Unlike Parse, SetNativeFolder accepts ':', '*', '?' and backslashes inside components. It still
// refuses empty text, a leading blank and relative text with 87.
TEST(APathTest, SetNativeFolderTakesAnyLinuxName) {
  const struct {
    const wchar_t* text;
    int result;
    std::vector<CWString> components;
  } cases[] = {
      {L"/a:b/c*?\\d/", 0, {L"a:b", L"c*?\\d"}},
      {L"/a//./b/../c", 0, {L"a", L"c"}},
      {L"/", 0, {}},
      {L"", 87, {}},
      {L" /a", 87, {}},
      {L"a/b", 87, {}},
  };
  for (const auto& c : cases) {
    APath path;
    // "/old" is set first, so the failing cases show that a refused text clears the components and
    // the rooted flag rather than keeping the earlier folder.
    path.SetNativeFolder(L"/old");
    platform::SetLastError(0);
    EXPECT_EQ(path.SetNativeFolder(c.text), c.result) << c.text;
    EXPECT_EQ(Components(path), c.components) << c.text;
    EXPECT_EQ(path.rooted, c.result == 0) << c.text;
    EXPECT_EQ(platform::LastError(), c.result) << c.text;
  }
}

// The extension is the text after the last dot. ".profile" therefore gives "profile", and "x."
// gives an empty extension.
TEST(APathTest, PartsAndJoins) {
  const struct {
    const wchar_t* name;
    const wchar_t* extension;
  } extensions[] = {
      {L"archive.tar.gz", L"gz"}, {L"README", L""}, {L".profile", L"profile"}, {L"x.", L""}};
  for (const auto& c : extensions) {
    APath path;
    path.fileName = c.name;
    EXPECT_EQ(path.GetExtension(), c.extension) << c.name;
  }

  APath path;
  EXPECT_EQ(path.GetLastComponent(), L"");
  EXPECT_FALSE(path.PopComponent());
  // On an empty path ".." is dropped and adds nothing.
  EXPECT_EQ(path.AppendComponents(L".."), 0);
  EXPECT_EQ(path.AppendComponents(L"a//b/./"), 0);
  // AppendComponents does not check names, so this whole text stays a single component, backslash
  // and colon included.
  EXPECT_EQ(path.AppendComponents(L"c\\d:e"), 0);  // unchecked
  EXPECT_EQ(Components(path), (std::vector<CWString>{L"a", L"b", L"c\\d:e"}));
  EXPECT_EQ(path.GetLastComponent(), L"c\\d:e");
  platform::SetLastError(0);
  // Appending empty text fails with 87 and sets the last error to the same code.
  EXPECT_EQ(path.AppendComponents(L""), 87);
  EXPECT_EQ(platform::LastError(), 87);

  path.relative = true;
  // Clear empties the path but keeps the relative flag, and the cleared path is not valid.
  path.Clear();
  EXPECT_TRUE(path.relative);
  EXPECT_FALSE(path.IsValid());
}

// For "/a/b/f.txt", GetDirectoryPart and GetDirectory both give "/a/b/" with its root.
// GetDirectoryPath instead returns a relative copy whose texts lose the leading slash but keep the
// file name.
TEST(APathTest, DirectoryTexts) {
  APath path;
  path.SetFile(L"/a/b/f.txt");
  EXPECT_EQ(path.GetRoot(), L"/");
  EXPECT_EQ(path.GetDirectoryPart(), L"/a/b/");
  EXPECT_EQ(path.GetDirectory(), L"/a/b/");
  const APath rootless = path.GetDirectoryPath();
  EXPECT_TRUE(rootless.relative);
  EXPECT_EQ(rootless.GetRoot(), L"");
  EXPECT_EQ(rootless.GetDirectory(), L"a/b/");
  EXPECT_EQ(rootless.GetFullPath(), L"a/b/f.txt");
  EXPECT_TRUE(rootless.IsValid());
}

// Comparison ignores case. A trailing slash still matters, because "/a/f/" parses with f as a
// folder instead of a file name.
TEST(APathTest, IsEqual) {
  const struct {
    const wchar_t* a;
    const wchar_t* b;
    bool equal;
  } cases[] = {
      {L"/x", L"/X", true},
      {L"/Dir/File.TXT", L"/dir/file.txt", true},
      {L"/a/b", L"/a/c", false},
      {L"/a/f", L"/a/f/", false},
  };
  for (const auto& c : cases) {
    APath a;
    APath b;
    a.SetFile(c.a);
    b.SetFile(c.b);
    EXPECT_EQ(a.IsEqual(b), c.equal) << c.a << " " << c.b;
  }
  APath rooted;
  rooted.SetFile(L"/a/f");
  // A rooted path never equals its relative directory copy, even though both hold the same
  // components.
  EXPECT_FALSE(rooted.IsEqual(rooted.GetDirectoryPath()));
}

// The base is compared without regard to case, and doubled slashes in it collapse; the remaining
// path keeps its own case. A rooted base that is not at the front fails with 87 and leaves the
// path as it was. The relative base "base/" removes the matching middle component and keeps the
// path rooted. An empty base changes nothing.
TEST(APathTest, MakeRelative) {
  const struct {
    const wchar_t* path;
    const wchar_t* base;
    int result;
    const wchar_t* fullPath;
    bool relative;
  } cases[] = {
      {L"/Base/sub/f.txt", L"/BASE/", 0, L"sub/f.txt", true},
      {L"/Base/sub/f.txt", L"/BASE//", 0, L"sub/f.txt", true},
      {L"/Base/Sub/Deep/F.txt", L"/base/", 0, L"Sub/Deep/F.txt", true},
      {L"/Base/f.txt", L"/base/", 0, L"f.txt", true},
      {L"/a/Base/sub/f", L"/base/", 87, L"/a/Base/sub/f", false},
      {L"/a/Base/sub/f", L"base/", 0, L"/a/sub/f", false},
      {L"/a/f", L"/other/", 87, L"/a/f", false},
      {L"/a/f", L"", 0, L"/a/f", false},
  };
  for (const auto& c : cases) {
    APath path;
    path.SetFile(c.path);
    EXPECT_EQ(path.MakeRelative(c.base), c.result) << c.path << " " << c.base;
    EXPECT_EQ(path.GetFullPath(), c.fullPath) << c.path << " " << c.base;
    EXPECT_EQ(path.relative, c.relative) << c.path << " " << c.base;
  }

  APath whole;
  whole.SetFile(L"/base/f.txt");
  platform::SetLastError(0);
  // When only the file name follows the base, MakeRelative returns 0 but leaves the last error at
  // 87.
  EXPECT_EQ(whole.MakeRelative(L"/base/"), 0);
  EXPECT_EQ(platform::LastError(), 87);  // nothing followed the base
}

}  // namespace
