// Replacing files: the target changes only at a good Commit, keeps or takes its mode, never has a
// link written through, and a failure leaves it and its folder as they were.
#include "platform/replacing_file.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <filesystem>
#include <fstream>

#include "tests/support/sandbox.h"
#include "tests/support/scoped_env.h"

namespace {

namespace fs = std::filesystem;
using platform::ReplacingFile;

// Uses lstat, so a symbolic link reports its own bits, not its target's; the mask keeps the
// permission, setuid, setgid and sticky bits, and a failed lstat leaves info zeroed so the result
// is 0.
mode_t ModeOf(const std::string& path) {
  struct stat info {};
  lstat(path.c_str(), &info);
  return info.st_mode & 07777;
}

// Sorted so comparisons do not depend on directory order; the tests use it to show no temporary
// file is left in the folder.
std::vector<std::string> Entries(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

void Put(const std::string& path, const std::string& bytes, mode_t mode) {
  std::ofstream(path, std::ios::binary) << bytes;
  // The mode is set with chmod after writing, since the file's initial mode depends on the umask.
  chmod(path.c_str(), mode);
}

class ReplacingFileTest : public ::testing::Test {
 protected:
  // Returns the first nonzero code of open, write and commit; an uncommitted file is dropped when
  // file goes out of scope.
  int Replace(const std::string& path, const std::string& bytes, int mode) {
    ReplacingFile file;
    if (const int error = file.OpenNative(path, mode)) return error;
    if (const int error = file.Write(bytes)) return error;
    return file.Commit();
  }
  qortest::Sandbox box_;
};

TEST_F(ReplacingFileTest, CommitSwapsInTheNewBytesWithTheRightMode) {
  const std::string kept = box_.work + "/kept";
  Put(kept, "old", 0640);
  // kKeepMode keeps the existing 0640, a new file gets 0600, and an explicit 0700 replaces the old
  // 0644.
  EXPECT_EQ(Replace(kept, "new", ReplacingFile::kKeepMode), 0);
  EXPECT_EQ(qortest::ReadFileBytes(kept), "new");
  EXPECT_EQ(ModeOf(kept), 0640u);

  const std::string fresh = box_.work + "/fresh";
  EXPECT_EQ(Replace(fresh, "a", ReplacingFile::kKeepMode), 0);
  EXPECT_EQ(ModeOf(fresh), 0600u);

  const std::string fixed = box_.work + "/fixed";
  Put(fixed, "old", 0644);
  EXPECT_EQ(Replace(fixed, "b", 0700), 0);
  EXPECT_EQ(ModeOf(fixed), 0700u);
  // Only the three targets remain, so no temporary file outlived its commit.
  EXPECT_EQ(Entries(box_.work), (std::vector<std::string>{"fixed", "fresh", "kept"}));
}

TEST_F(ReplacingFileTest, ALinkAtTheNameIsReplacedNotWrittenThrough) {
  const std::string victim = box_.work + "/victim";
  Put(victim, "precious", 0644);
  const std::string link = box_.work + "/link";
  fs::create_symlink(victim, link);
  EXPECT_EQ(Replace(link, "new", ReplacingFile::kKeepMode), 0);
  EXPECT_EQ(qortest::ReadFileBytes(victim), "precious");
  EXPECT_FALSE(fs::is_symlink(link));
  EXPECT_EQ(qortest::ReadFileBytes(link), "new");
  // The link is replaced by a regular file with the default 0600 instead of taking the victim's
  // 0644, and the victim keeps its bytes.
  EXPECT_EQ(ModeOf(link), 0600u) << "a link's bits are not the target's";
}

TEST_F(ReplacingFileTest, UncommittedFileIsRemovedAndTheTargetKept) {
  const std::string target = box_.work + "/t";
  Put(target, "old", 0600);
  {
    ReplacingFile file;
    ASSERT_EQ(file.Open(fs::path(target).wstring(), ReplacingFile::kKeepMode), 0);
    ASSERT_EQ(file.Write("half"), 0);
    // While open, the new bytes live in a second entry beside the target; leaving the scope
    // removes it.
    EXPECT_EQ(Entries(box_.work).size(), 2u);
  }
  ReplacingFile discarded;
  ASSERT_EQ(discarded.OpenNative(target, 0600), 0);
  discarded.Discard();
  EXPECT_FALSE(discarded.IsOpen());
  // After Discard the object is closed, and Commit on a closed object returns 6 without touching
  // the target.
  EXPECT_EQ(discarded.Commit(), 6);
  EXPECT_EQ(qortest::ReadFileBytes(target), "old");
  EXPECT_EQ(Entries(box_.work), (std::vector<std::string>{"t"}));
}

TEST_F(ReplacingFileTest, OpenCodes) {
  Put(box_.work + "/file", "x", 0600);
  fs::create_directory(box_.work + "/folder");
  const struct {
    std::string path;
    int code;
  } cases[] = {
      {box_.work + "/missing/t", 3}, {box_.work + "/file/t", 3}, {box_.work + "/folder", 5},
      {box_.work + "/folder/", 5},   {box_.work + "/..", 5},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Replace(c.path, "x", 0600), c.code) << c.path;
  }
  EXPECT_EQ(Entries(box_.work), (std::vector<std::string>{"file", "folder"}));
  EXPECT_TRUE(fs::is_empty(box_.work + "/folder"));
}

TEST_F(ReplacingFileTest, AFolderThatAppearsBeforeCommitStopsIt) {
  const std::string target = box_.work + "/t";
  ReplacingFile file;
  ASSERT_EQ(file.OpenNative(target, 0600), 0);
  ASSERT_EQ(file.Write("x"), 0);
  fs::create_directory(target);
  Put(target + "/inside", "kept", 0600);
  // A folder made at the name after opening blocks the commit with 5; its contents stay and no
  // temporary file is left.
  EXPECT_EQ(file.Commit(), 5);
  EXPECT_EQ(qortest::ReadFileBytes(target + "/inside"), "kept");
  EXPECT_EQ(Entries(box_.work), (std::vector<std::string>{"t"}));
}

TEST_F(ReplacingFileTest, AFullDiskFailsTheWritesAndTheCommit) {
  const std::string target = box_.work + "/t";
  Put(target, "old", 0644);
  // Writes past a file size limit fail the way they do on a full disk.
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  // Only the soft limit drops to 4096 bytes; the hard limit is kept so the saved limit can be
  // restored.
  const rlimit small{4096, saved.rlim_max};
  // SIGXFSZ is ignored so an oversized write fails with an error instead of ending the test
  // process.
  const auto oldHandler = signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  ReplacingFile file;
  const int opened = file.OpenNative(target, ReplacingFile::kKeepMode);
  const int wrote = file.Write(std::string(8192, 'x'));
  const int again = file.Write("y");
  const int committed = file.Commit();
  // Limit and handler are restored before any EXPECT so gtest's output is not cut off by them.
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, oldHandler);
  EXPECT_EQ(opened, 0);
  EXPECT_EQ(wrote, 112);
  // After the first failed write, later writes and the commit keep reporting 112, and the target
  // keeps both its bytes and its 0644.
  EXPECT_EQ(again, 112);
  EXPECT_EQ(committed, 112);
  EXPECT_EQ(qortest::ReadFileBytes(target), "old");
  EXPECT_EQ(ModeOf(target), 0644u);
  EXPECT_EQ(Entries(box_.work), (std::vector<std::string>{"t"}));
}

#if defined(QOR_TEST_HOOKS)
TEST_F(ReplacingFileTest, InjectedFaultsStopTheWriteOrTheRename) {
  const std::string target = box_.work + "/t";
  const struct {
    std::string rule;
    std::vector<std::string> writes;
    std::vector<int> codes;
    std::string held;  // what the new file holds before Commit
    int commitCode;
  } cases[] = {
      {"write:112:" + target, {"abcd"}, {112}, "ab", 112},
      {"write:28@5:" + target, {"abc", "defg", "h"}, {0, 28, 28}, "abcde", 28},
      {"replace:5:" + target, {"abc"}, {0}, "abc", 5},
      {"replace:5:" + box_.work + "/other", {"abc"}, {0}, "abc", 0},
  };
  for (const auto& c : cases) {
    // The target is reset to "old" each time, and the environment variable is restored at the end
    // of each iteration.
    Put(target, "old", 0644);
    qortest::ScopedEnv env;
    env.Set("QOR_TEST_FILE_FAULTS", c.rule);
    ReplacingFile file;
    ASSERT_EQ(file.OpenNative(target, ReplacingFile::kKeepMode), 0);
    for (size_t i = 0; i < c.writes.size(); ++i) {
      EXPECT_EQ(file.Write(c.writes[i]), c.codes[i]) << c.rule << " " << i;
    }
    std::string held;
    // Any entry other than the target is the temporary file, and its bytes are what the writes put
    // there before the commit.
    for (const std::string& name : Entries(box_.work)) {
      if (name != "t") held = qortest::ReadFileBytes(box_.work + "/" + name);
    }
    EXPECT_EQ(held, c.held) << c.rule;
    EXPECT_EQ(file.Commit(), c.commitCode) << c.rule;
    // A failed commit leaves the old target, a good one installs the held bytes, and either way
    // only "t" remains.
    EXPECT_EQ(qortest::ReadFileBytes(target), c.commitCode == 0 ? c.held : "old") << c.rule;
    EXPECT_EQ(Entries(box_.work), (std::vector<std::string>{"t"})) << c.rule;
  }
}
#endif

}  // namespace
