// Removing files and folders, no-replace renames, injected faults on each, and the pending
// removals record.
#include "platform/file_removal.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/files.h"
#include "platform/text.h"
#include "tests/support/sandbox.h"
#include "tests/support/scoped_env.h"

namespace {

namespace fs = std::filesystem;

std::wstring Wide(const std::string& text) { return platform::DecodeUtf8(text); }

// Returns the whole file byte for byte; a file that cannot be opened gives "".
std::string Read(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// KindOf looks at the entry itself: a link to a folder and a link to nowhere are both Link, and a
// missing path is None.
TEST(FileRemovalTest, KindOfDoesNotFollowLinks) {
  qortest::Sandbox box;
  const std::string w = box.work;
  fs::create_directories(w + "/folder");
  std::ofstream(w + "/file") << "x";
  fs::create_directory_symlink(w + "/folder", w + "/link");
  fs::create_symlink(w + "/nowhere", w + "/dangling");
  EXPECT_EQ(platform::KindOf(Wide(w + "/file")), platform::EntryKind::File);
  EXPECT_EQ(platform::KindOf(Wide(w + "/folder")), platform::EntryKind::Folder);
  EXPECT_EQ(platform::KindOf(Wide(w + "/link")), platform::EntryKind::Link);
  EXPECT_EQ(platform::KindOf(Wide(w + "/dangling")), platform::EntryKind::Link);
  EXPECT_EQ(platform::KindOf(Wide(w + "/missing")), platform::EntryKind::None);
}

TEST(FileRemovalTest, RemoveFileTakesLinksReadOnlyFilesAndHonoursFaults) {
  qortest::Sandbox box;
  const std::string w = box.work;
  fs::create_directories(w + "/folder");
  std::ofstream(w + "/target") << "x";
  std::ofstream(w + "/read-only") << "x";
  fs::permissions(w + "/read-only", fs::perms::owner_read);
  std::ofstream(w + "/held") << "x";
  fs::create_symlink(w + "/target", w + "/link");
  qortest::ScopedEnv env;
  env.Set("QOR_TEST_FILE_FAULTS", "remove:32:" + w + "/held");
  struct Case {
    std::string path;
    int expected;
  };
  // The cases run in order and build on each other. The read-only file is removed (0), and the
  // second try gives 2 because it is gone. A missing parent gives 3, a folder gives 5, and the
  // injected fault gives 32.
  const Case cases[] = {
      {"/link", 0},         {"/read-only", 0}, {"/read-only", 2},
      {"/missing/file", 3}, {"/folder", 5},    {"/held", 32},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(platform::RemoveFile(Wide(w + c.path)), c.expected) << c.path;
  }
  // Removing the link left its target in place.
  EXPECT_TRUE(fs::exists(w + "/target"));
  EXPECT_TRUE(fs::exists(w + "/held"));
  // symlink_status checks the link itself; plain fs::exists would follow the link to the target
  // that still exists.
  EXPECT_FALSE(fs::exists(fs::symlink_status(w + "/link")));
}

// ClearReadOnly adds only owner write and keeps the other bits (group read here). On a link it
// returns 5 and leaves the target read-only. A missing path gives 2.
TEST(FileRemovalTest, ClearReadOnlyAddsOwnerWriteButNeverThroughALink) {
  qortest::Sandbox box;
  const std::string w = box.work;
  std::ofstream(w + "/file") << "x";
  std::ofstream(w + "/target") << "x";
  fs::permissions(w + "/file", fs::perms::owner_read | fs::perms::group_read);
  fs::permissions(w + "/target", fs::perms::owner_read);
  fs::create_symlink(w + "/target", w + "/link");
  EXPECT_EQ(platform::ClearReadOnly(Wide(w + "/file")), 0);
  EXPECT_EQ(fs::status(w + "/file").permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_EQ(platform::ClearReadOnly(Wide(w + "/link")), 5);
  EXPECT_EQ(fs::status(w + "/target").permissions(), fs::perms::owner_read);
  EXPECT_EQ(platform::ClearReadOnly(Wide(w + "/missing")), 2);
}

// 0 for a removed folder, 2 for removing it again, 3 for a missing parent, 145 for a folder with
// contents, and 5 from the injected rmdir fault, which keeps the folder in place.
TEST(FileRemovalTest, RemoveEmptyFolderCodes) {
  qortest::Sandbox box;
  const std::string w = box.work;
  fs::create_directories(w + "/empty");
  fs::create_directories(w + "/full/sub");
  fs::create_directories(w + "/refused");
  qortest::ScopedEnv env;
  env.Set("QOR_TEST_FILE_FAULTS", "rmdir:5:" + w + "/refused");
  EXPECT_EQ(platform::RemoveEmptyFolder(Wide(w + "/empty")), 0);
  EXPECT_EQ(platform::RemoveEmptyFolder(Wide(w + "/empty")), 2);
  EXPECT_EQ(platform::RemoveEmptyFolder(Wide(w + "/missing/sub")), 3);
  EXPECT_EQ(platform::RemoveEmptyFolder(Wide(w + "/full")), 145);
  EXPECT_EQ(platform::RemoveEmptyFolder(Wide(w + "/refused")), 5);
  EXPECT_TRUE(fs::is_directory(w + "/refused"));
}

// An existing target gives 183 and keeps its bytes. A free name gives 0. The source is then gone,
// so renaming it again gives 2. The injected fault gives 5 and leaves the file where it was.
TEST(FileRemovalTest, RenameNeverReplaces) {
  qortest::Sandbox box;
  const std::string w = box.work;
  std::ofstream(w + "/a") << "a";
  std::ofstream(w + "/b") << "b";
  std::ofstream(w + "/faulty") << "f";
  qortest::ScopedEnv env;
  env.Set("QOR_TEST_FILE_FAULTS", "rename:5:" + w + "/faulty");
  EXPECT_EQ(platform::RenameNoReplace(Wide(w + "/a"), Wide(w + "/b")), 183);
  EXPECT_EQ(Read(w + "/b"), "b");
  EXPECT_EQ(platform::RenameNoReplace(Wide(w + "/a"), Wide(w + "/c")), 0);
  EXPECT_EQ(Read(w + "/c"), "a");
  EXPECT_EQ(platform::RenameNoReplace(Wide(w + "/a"), Wide(w + "/d")), 2);
  EXPECT_EQ(platform::RenameNoReplace(Wide(w + "/faulty"), Wide(w + "/e")), 5);
  EXPECT_TRUE(fs::exists(w + "/faulty"));
  // Across file systems when the machine has a second one at hand.
  struct stat here {
  }, shm{};
  // Runs only when /dev/shm is writable and on a different device from the sandbox; otherwise the
  // cross-device case is skipped without a message.
  if (stat(w.c_str(), &here) == 0 && stat("/dev/shm", &shm) == 0 && here.st_dev != shm.st_dev &&
      access("/dev/shm", W_OK) == 0) {
    // Moving across file systems is refused with 17 rather than copied, and the source stays.
    EXPECT_EQ(platform::RenameNoReplace(Wide(w + "/c"), Wide("/dev/shm/qor-rename-probe")), 17);
    EXPECT_TRUE(fs::exists(w + "/c"));
  }
}

// Each absolute path is appended as UTF-8 followed by a NUL, and a relative path is refused with
// 87 and not written. The record is 19 bytes: "/tmp/_ABC.f" is 11 bytes, ü is 2 and the NUL is 1,
// making 14; "/x y" is 4 plus a NUL, making 5.
TEST(FileRemovalTest, PendingRemovalsRecordAppendsPathsWithNul) {
  qortest::Sandbox box;
  const std::string data = box.work + "/share";
  qortest::ScopedEnv env;
  env.Set("XDG_DATA_HOME", data);
  EXPECT_EQ(platform::ScheduleRemovalAtRestart(L"/tmp/_ABC.f\u00fc"), 0);
  EXPECT_EQ(platform::ScheduleRemovalAtRestart(L"/x y"), 0);
  EXPECT_EQ(platform::ScheduleRemovalAtRestart(L"relative"), 87);
  const std::string record = data + "/qorlauncher/pending-removals";
  EXPECT_EQ(Read(record), std::string("/tmp/_ABC.f\xc3\xbc\0/x y\0", 19));
  // The folder is made with mode 0700 and the record with 0600.
  EXPECT_EQ(fs::status(data + "/qorlauncher").permissions(), fs::perms::owner_all);
  EXPECT_EQ(fs::status(record).permissions(), fs::perms::owner_read | fs::perms::owner_write);

  std::ofstream(box.work + "/plain") << "x";
  // A plain file where the data folder should be means the record's folder cannot be made below
  // it, so the call gives 3.
  env.Set("XDG_DATA_HOME", box.work + "/plain");
  EXPECT_EQ(platform::ScheduleRemovalAtRestart(L"/x"), 3);
}

}  // namespace
