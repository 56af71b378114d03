// Removing a walked tree: whole removal, files in use moved aside and recorded, refusals
// reported with their codes, folders kept by what stays in them, and recording without removal.
#include "foundation/folder_operations.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/last_error.h"
#include "platform/text.h"
#include "tests/support/sandbox.h"
#include "tests/support/scoped_env.h"
#include "tests/support/text_shape.h"
#include "tests/support/utf16_text.h"

namespace {

namespace fs = std::filesystem;

// Reads the whole file as raw bytes. A file that cannot be opened gives an empty string, because
// streaming an empty buffer inserts nothing; the record checks rely on this when no record was
// written.
std::string Read(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// A sink whose every write changes the thread's last error, as a failing log write would.
class ClobberingSink : public LogWriteProgressInfo {
 public:
  // Sets code 1009 after the base write. No expected text contains 1009, so any code a test later
  // finds in the log or in LastError() must have been saved before the sink wrote.
  int Write(const CWString& text) override {
    const int written = LogWriteProgressInfo::Write(text);
    platform::SetLastError(1009);
    return written;
  }
  // Same clobbering for whole lines, so the code under test is checked the same way whichever
  // write it uses.
  int WriteLine(const CWString& text) override {
    const int written = LogWriteProgressInfo::WriteLine(text);
    platform::SetLastError(1009);
    return written;
  }
};

// Builds a fresh tree under work/cache/v1 for every test: nested folders, an empty folder, a
// read-only file, a link to a file outside the tree and a dangling link. The environment points
// the temporary folder and the data home into the sandbox, so moved files and the pending-removals
// record land where the tests can read them.
class FolderOperationsTest : public ::testing::Test {
 protected:
  FolderOperationsTest()
      : parent(box.work + "/cache"),
        root(parent + "/v1"),
        record(box.data + "/qorlauncher/pending-removals") {
    fs::create_directories(root + "/sub/deep");
    fs::create_directories(root + "/empty");
    fs::create_directories(box.work + "/outside");
    std::ofstream(root + "/top.txt") << "x";
    std::ofstream(root + "/sub/a.txt") << "x";
    std::ofstream(root + "/sub/deep/b.txt") << "x";
    std::ofstream(box.work + "/outside/kept.txt") << "x";
    std::ofstream(root + "/read-only.txt") << "x";
    // Owner-read only, so the file's "(Success)" line shows that kFolderOpClearReadOnly took
    // effect.
    fs::permissions(root + "/read-only.txt", fs::perms::owner_read);
    // Links are removed as entries. kept.txt outside the tree must survive, and the dangling link
    // must not make the walk fail.
    fs::create_symlink(box.work + "/outside/kept.txt", root + "/link-file");
    fs::create_symlink(box.work + "/nowhere", root + "/link-nowhere");
    // TEMP is dropped so only TMPDIR names a temporary folder, and no faults are injected unless a
    // test sets QOR_TEST_FILE_FAULTS itself.
    env.Set("TMPDIR", box.tmp)
        .Set("XDG_DATA_HOME", box.data)
        .Unset("TEMP")
        .Unset("QOR_TEST_FILE_FAULTS");
    // The progress log lives outside the removed tree, so it outlasts the removal and Log() can
    // read it back.
    sink.SetLogFile(CWString(box.work + "/progress.log"));
  }

  // Walks the tree and removes what it found as the cache cleanup does.
  void Remove(FolderOperationFlags flags, ProgressInfo* progress) {
    FolderEnumerator walker;
    // Without this the empty folder would not be listed, and "empty/" would be missing from the
    // queue the tests compare against.
    walker.listEmptyFolders = 1;
    ASSERT_EQ(walker.SetRootPath(CWString(root)), 0);
    ASSERT_EQ(walker.Enumerate(), 0);
    FO_RemoveFolderEnumeration operation{CWString(root), CWString(root), flags, progress};
    // Files come first, folder by folder. Clearing the files is what fills foldersToRemove.
    for (const auto& entry : walker.folders) operation.RemoveFolderFiles(entry);
    // Snapshot taken before any folder is removed, so the tests see the queue exactly as the file
    // pass left it.
    queued = operation.foldersToRemove;
    for (const CWString& folder : operation.foldersToRemove) operation.RemoveFolder(folder);
  }

  // Narrows the progress log to ASCII, so expectations can be plain std::string searches.
  std::string Log() { return qortest::AsciiOfUtf16Le(Read(box.work + "/progress.log")); }

  // The one file moved into the temporary folder.
  std::string MovedFile() {
    std::string found;
    // Returns an empty string when the temporary folder is empty. The loop fails the test if more
    // than one entry is found.
    for (const auto& item : fs::directory_iterator(box.tmp)) {
      EXPECT_TRUE(found.empty()) << item.path();
      found = item.path().string();
    }
    return found;
  }

  qortest::Sandbox box;
  std::string parent;
  std::string root;
  std::string record;
  qortest::ScopedEnv env;
  ClobberingSink sink;
  std::vector<CWString> queued;
};

TEST_F(FolderOperationsTest, WholeRemovalKeepsTheParentAndLinkTargets) {
  // Both flags are set, so every file is removed outright, including the read-only one, and
  // nothing is moved or recorded.
  Remove(kFolderOpRemoveFiles | kFolderOpClearReadOnly, &sink);
  EXPECT_FALSE(fs::exists(root));
  EXPECT_TRUE(fs::is_directory(parent));
  EXPECT_TRUE(fs::exists(box.work + "/outside/kept.txt"));
  // No refusal happened, so no record file may be created.
  EXPECT_FALSE(fs::exists(record));
  // The walked folder itself is not queued; it goes when its last subfolder does.
  EXPECT_EQ(queued, (std::vector<CWString>{CWString(root + "/empty/"), CWString(root + "/sub/"),
                                           CWString(root + "/sub/deep/")}));
  const std::string log = Log();
  EXPECT_NE(log.find(root + "/read-only.txt. (Success).\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find(root + "/sub/deep/b.txt. (Success).\r\n"), std::string::npos) << log;
  // Any refusal would add a "Failed" line, so its absence covers every file in the tree.
  EXPECT_EQ(log.find("Failed"), std::string::npos) << log;
}

// Each row injects faults for sub/a.txt and checks the whole progress text and the record. Row 1:
// "in use" (32), the file is moved to the temporary folder and the moved name is recorded. Row 2:
// the remove and the rename both fail with 5, the original path is recorded and the row fails. Row
// 3: code 1627 (0x65B), a warning only, nothing recorded. Row 4: the file is moved, but the data
// home is a file, so the record cannot be written and the row fails with 0x3.
TEST_F(FolderOperationsTest, RefusedFilesTakeTheirRoads) {
  const std::string a = root + "/sub/a.txt";
  // Every drawn temporary name starts with this prefix.
  const std::string temp = box.tmp + "/_";
  const struct {
    std::string faults;
    bool dataHomeIsFile;
    bool moved;
    std::string report;  // after "<a>.", with <tmp> the moved file
    std::string recorded;
  } cases[] = {
      {"remove:32:" + a, false, true,
       "File is in use. Try to move to temp file <tmp>.  Success.  Mark temp file for deletion "
       "on reboot.\r\n  (Success).\r\n",
       "<tmp>"},
      // Neither removed nor moved: it stays, and the line says so instead of claiming success.
      {"remove:5:" + a + ";rename:5:" + a, false, false,
       "File is in use. Try to move to temp file <tmp>.  Failed. Mark original file for deletion "
       "on reboot.\r\n It stays where it is, recorded in " +
           record +
           " for removal by hand.\r\n  (Failed).\r\nLast Error = 0x5, \"Access is denied.\"\r\n",
       a},
      {"remove:1627:" + a, false, false,
       "Warning: Could not remove " + a +
           ".\r\n  (Failed).\r\nLast Error = 0x65B, \"Function failed during execution.\"\r\n",
       ""},
      {"remove:32:" + a, true, true,
       "File is in use. Try to move to temp file <tmp>.  Success.  Mark temp file for deletion "
       "on reboot.\r\n  (Failed).\r\nLast Error = 0x3, \"The system cannot find the path "
       "specified.\"\r\n",
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.faults);
    // The temporary folder and the data home are rebuilt for every row, so MovedFile() and the
    // record only see this row's results.
    fs::remove_all(box.tmp);
    fs::create_directories(box.tmp);
    fs::remove_all(box.data);
    // A plain file at the data home path makes the record's folder impossible to create; this is
    // how row 4 fails.
    if (c.dataHomeIsFile) {
      std::ofstream(box.data) << "x";
    } else {
      fs::create_directories(box.data);
    }
    // Recreated because rows that move the file leave no a.txt behind.
    std::ofstream(a) << "x";
    // Deleting the log lets the whole log be compared for equality with this row's lines alone.
    fs::remove(box.work + "/progress.log");
    env.Set("QOR_TEST_FILE_FAULTS", c.faults);

    FO_RemoveFolderEnumeration operation{CWString(root), CWString(root), kFolderOpRemoveFiles,
                                         &sink};
    FolderEnumerator walker;
    // Depth 1 limits the walk to sub itself. The first listed entry is the folder holding a.txt,
    // which is the only file the row's faults touch.
    walker.SetRootPath(CWString(root + "/sub"));
    walker.maxDepth = 1;
    walker.Enumerate();
    operation.RemoveFolderFiles(*walker.folders.begin());

    const std::string moved = c.moved ? MovedFile() : "";
    EXPECT_EQ(fs::exists(a), !c.moved);
    const std::string log = Log();
    const std::string expected = a + "." + c.report;
    const size_t at = expected.find("<tmp>");
    std::string tempName;
    // Rows without a placeholder must match the log exactly.
    if (at == std::string::npos) {
      EXPECT_EQ(log, expected);
    } else {
      // The name drawn: "_", three capitals, "." and the file's own name.
      const size_t after = expected.size() - at - 5;
      ASSERT_GE(log.size(), at + after);
      EXPECT_EQ(log.substr(0, at), expected.substr(0, at));
      EXPECT_EQ(log.substr(log.size() - after), expected.substr(at + 5));
      tempName = log.substr(at, log.size() - after - at);
      EXPECT_TRUE(qortest::MatchesShape(tempName.substr(temp.size()), "AAA.a.txt") &&
                  tempName.substr(0, temp.size()) == temp)
          << tempName;
      // Only a moved file can be compared with the actual entry in the temporary folder.
      if (c.moved) {
        EXPECT_EQ(tempName, moved);
      }
    }
    // Each recorded path ends in a NUL. "<tmp>" stands for the name drawn in this row.
    const std::string recorded =
        c.recorded.empty() ? "" : (c.recorded == "<tmp>" ? tempName : c.recorded) + '\0';
    // When the data home is a file, the record path cannot be read, so no record is expected.
    EXPECT_EQ(c.dataHomeIsFile ? "" : Read(record), recorded);
  }
  // Without a sink the last row's refusal (the record cannot be written) reports nothing and
  // keeps its code.
  const std::string before = Log();
  std::ofstream(a) << "x";
  // Cleared first, so the 3 seen afterwards must come from this call.
  platform::SetLastError(0);
  EXPECT_FALSE(RemoveFileOrDeleteOnReboot(CWString(a), nullptr));
  EXPECT_EQ(platform::LastError(), 3);
  EXPECT_EQ(Log(), before);
}

TEST_F(FolderOperationsTest, FoldersKeptByWhatStaysInThem) {
  fs::create_directories(box.work + "/outside/in");
  fs::create_directory_symlink(box.work + "/outside/in", root + "/empty/junction");
  env.Set("QOR_TEST_FILE_FAULTS",
          "remove:1627:" + root + "/sub/a.txt;rmdir:5:" + root + "/sub/deep/");
  Remove(kFolderOpRemoveFiles, &sink);
  EXPECT_TRUE(fs::exists(root + "/sub/a.txt"));
  EXPECT_TRUE(fs::is_directory(root + "/sub/deep"));
  EXPECT_FALSE(fs::exists(root + "/sub/deep/b.txt"));
  EXPECT_TRUE(fs::is_symlink(root + "/empty/junction"));
  EXPECT_TRUE(fs::is_directory(box.work + "/outside/in"));
  EXPECT_FALSE(fs::exists(root + "/top.txt"));
  const std::string log = Log();
  // The refused rmdir is reported; folders that are not empty are skipped silently.
  const std::string refused = "Directory '" + root +
                              "/sub/deep/' could not be removed. Skipping removal. Last Error = "
                              "0x5, \"Access is denied.\"\r\n";
  EXPECT_NE(log.find(refused), std::string::npos) << log;
  // sub and empty fail only because they still hold entries, and such folders get no line in the
  // log.
  EXPECT_EQ(log.find("Directory '" + root + "/sub/'"), std::string::npos) << log;
  EXPECT_EQ(log.find("Directory '" + root + "/empty/'"), std::string::npos) << log;
}

TEST_F(FolderOperationsTest, WithoutRemovalFilesAreOnlyRecorded) {
  // The upper half of the flags carries kRemoveAtRestart, and kFolderOpRemoveFiles is absent.
  // Files are therefore only written to the record, each path NUL-terminated, and no folder is
  // queued.
  Remove(kRemoveAtRestart << 16, &sink);
  EXPECT_TRUE(queued.empty());
  EXPECT_TRUE(fs::exists(root + "/sub/deep/b.txt"));
  const std::string held = Read(record);
  EXPECT_NE(held.find(root + "/sub/deep/b.txt" + std::string(1, '\0')), std::string::npos);
  EXPECT_NE(held.find(root + "/top.txt" + std::string(1, '\0')), std::string::npos);

  fs::remove(box.work + "/progress.log");
  // A different upper-half value on an untouched tree adds nothing to the record. Each file is
  // reported as failed with 0x57.
  Remove(0x2 << 16, &sink);
  EXPECT_EQ(Read(record), held);
  EXPECT_NE(Log().find(root + "/top.txt. (Failed).\r\nLast Error = 0x57,"), std::string::npos);
  // Without a sink the refusal leaves nothing in the log, but the code stays in LastError() as 87,
  // which is 0x57.
  Remove(0x2 << 16, nullptr);
  EXPECT_EQ(platform::LastError(), 87);
}

}  // namespace
