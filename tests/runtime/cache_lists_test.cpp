// The cleanup's path lists: containment by path or by name, and marking into the right list.
#include "runtime/cache_lists.h"

#include <gtest/gtest.h>

#include "platform/text.h"

namespace {

// Builds an APath marked as a file; the list checks below treat a file and a folder with the same
// text as different entries, so the tests need both helpers.
APath File(const wchar_t* text) {
  APath path;
  path.SetFile(text);
  return path;
}

APath Folder(const wchar_t* text) {
  APath path;
  path.SetDirectory(text);
  return path;
}

TEST(PathListContainsTest, ByPathOrByName) {
  // Lookup by path ignores case but needs the same kind, so File /S/A.XML matches /s/a.xml. Lookup
  // by name compares only the last component, exactly and with the same kind, so Folder /u/s
  // matches the folder /s.
  const std::vector<APath> list = {Folder(L"/s"), File(L"/s/a.xml"), Folder(L"/s/rt.zip-cache"),
                                   File(L"/x/Run.ZIP")};
  struct Case {
    APath path;
    bool byName;
    bool expected;
  };
  const Case cases[] = {
      {File(L"/S/A.XML"), false, true},
      {File(L"/x/run.zip"), false, true},
      {File(L"/t/a.xml"), false, false},
      {File(L"/s/rt.zip-cache"), false, false},  // a file is not the folder of that name
      {File(L"/t/a.xml"), true, true},
      {File(L"/t/A.xml"), true, false},  // names compare exactly
      {Folder(L"/t/rt.zip-cache"), true, true},
      {Folder(L"/t/RT.zip-cache"), true, false},
      {Folder(L"/t/a.xml"), true, false},  // a file's name is no folder's
      {Folder(L"/u/s"), true, true},
      {File(L"/t/rt.zip-cache"), true, false},
      {Folder(L"/"), true, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PathListContains(list, c.path, c.byName), c.expected)
        << platform::EncodeUtf8(c.path.GetFullPath()) << " byName " << c.byName;
  }
  // An empty list contains nothing, even when looking up by name.
  EXPECT_FALSE(PathListContains({}, File(L"/s/a.xml"), true));
}

TEST(CacheListsTest, MarkingSkipsWhatIsListedAndGoesAsideInSecureLaunch) {
  CacheLists lists;
  // The second Mark differs from the first only in case, so it is skipped. The nested path has a
  // different full path and is kept, which gives the three entries checked below.
  lists.Mark(File(L"/s/qorlauncher-1.zip"));
  lists.Mark(File(L"/S/QORLAUNCHER-1.ZIP"));
  lists.Mark(File(L"/s/sub/qorlauncher-1.zip"));
  // With the second argument true, the file is skipped because its name, qorlauncher-1.zip, is
  // already listed. /t/qorc-a is skipped two lines on because /s/qorc-a was just added.
  lists.Mark(File(L"/s/other/qorlauncher-1.zip"), true);
  lists.Mark(Folder(L"/s/qorc-a"), true);
  lists.Mark(Folder(L"/t/qorc-a"), true);
  ASSERT_EQ(lists.deleteList.size(), 3u);
  EXPECT_EQ(lists.deleteList[1].GetFullPath(), L"/s/sub/qorlauncher-1.zip");
  // A folder's full path ends with a slash, which tells it apart from a file of the same name.
  EXPECT_EQ(lists.deleteList[2].GetFullPath(), L"/s/qorc-a/");
  lists.Protect(File(L"/s/a.xml"));
  // Protect skips an entry that differs only in case, just as Mark does, so protectedList keeps
  // one entry.
  lists.Protect(File(L"/S/A.xml"));
  EXPECT_EQ(lists.protectedList.size(), 1u);

  // Once secure is set, Mark sends new entries to discardList and leaves deleteList at its three
  // entries.
  lists.secure = true;
  lists.Mark(File(L"/s/b.zip"));
  EXPECT_EQ(lists.deleteList.size(), 3u);
  ASSERT_EQ(lists.discardList.size(), 1u);
  EXPECT_EQ(lists.discardList[0].GetFullPath(), L"/s/b.zip");
}

}  // namespace
