// Lock files: made owner-only, never through a link, exclusive between two opens until the
// holder goes, and a waiting lock taken once it is released.
#include "platform/file_lock.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/text.h"
#include "tests/support/sandbox.h"

namespace {

namespace fs = std::filesystem;

std::wstring Wide(const std::string& text) { return platform::DecodeUtf8(text); }

// A second handle on a held file gets 33 at once rather than waiting. A third handle waits on a
// thread and gets the lock once the holder is destroyed at the end of the inner block.
TEST(FileLockTest, OneHolderAtATimeAndAWaiterFollows) {
  qortest::Sandbox box;
  const std::string path = box.work + "/rt.lock";
  // Declared outside the block so that the waiter and its thread outlive the holder.
  platform::FileLock waiter;
  std::atomic<bool> taken = false;
  std::thread thread;
  {
    platform::FileLock holder;
    ASSERT_EQ(platform::OpenLockFile(Wide(path), holder), 0);
    ASSERT_EQ(holder.Lock(false), 0);
    struct stat info {};
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    // The lock file is made with mode 0600, read and write for the owner only.
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    platform::FileLock other;
    ASSERT_EQ(platform::OpenLockFile(Wide(path), other), 0);
    EXPECT_EQ(other.Lock(false), 33);

    ASSERT_EQ(platform::OpenLockFile(Wide(path), waiter), 0);
    thread = std::thread([&] { taken = waiter.Lock(true) == 0; });
    // The sleep gives the thread time to reach its wait. It cannot prove the thread is blocked,
    // only that it has not got the lock.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(taken) << "the waiter must not get the lock while it is held";
  }
  // join returns only after Lock(true) has returned, which needs the holder's release at the end
  // of the block.
  thread.join();
  EXPECT_TRUE(taken);
}

TEST(FileLockTest, LinksAndOtherEntriesAreNotOpened) {
  qortest::Sandbox box;
  const std::string victim = box.work + "/victim";
  std::ofstream(victim) << "root only";
  // The victim is made read-only, so a write or mode change through a link would show in the
  // checks after the loop.
  fs::permissions(victim, fs::perms::owner_read);
  fs::create_symlink(victim, box.work + "/to-file.lock");
  fs::create_symlink(box.work + "/made-through-link", box.work + "/dangling.lock");
  mkfifo((box.work + "/fifo.lock").c_str(), 0600);
  fs::create_directory(box.work + "/folder.lock");
  const struct {
    const char* name;
    int result;
  } cases[] = {{"to-file.lock", 80}, {"dangling.lock", 80}, {"fifo.lock", 80}};
  for (const auto& c : cases) {
    platform::FileLock lock;
    EXPECT_EQ(platform::OpenLockFile(Wide(box.work + "/" + c.name), lock), c.result) << c.name;
    EXPECT_FALSE(lock.IsOpen()) << c.name;
  }
  platform::FileLock lock;
  // A folder at the name is refused too, though only a non-zero code is asserted.
  EXPECT_NE(platform::OpenLockFile(Wide(box.work + "/folder.lock"), lock), 0);
  EXPECT_EQ(qortest::ReadFileBytes(victim), "root only");
  EXPECT_EQ(fs::status(victim).permissions(), fs::perms::owner_read);
  // The dangling link's target was never created, so nothing was made through the link.
  EXPECT_FALSE(fs::exists(box.work + "/made-through-link"));
}

// A lock names its file only while that very file bears the name; a missing one is not made
// when asked not to.
TEST(FileLockTest, ALockNamesItsFileOnlyWhileItBearsTheName) {
  qortest::Sandbox box;
  const std::wstring path = Wide(box.work + "/rt.lock");
  platform::FileLock lock;
  // A third argument of false asks not to create the file: a missing file gives 2 and nothing
  // appears.
  EXPECT_EQ(platform::OpenLockFile(path, lock, false), 2);
  EXPECT_FALSE(fs::exists(box.work + "/rt.lock"));
  ASSERT_EQ(platform::OpenLockFile(path, lock), 0);
  EXPECT_TRUE(lock.Names(path));
  fs::remove(box.work + "/rt.lock");
  // The file was removed, so the name no longer leads to the file this lock holds open.
  EXPECT_FALSE(lock.Names(path));
  platform::FileLock again;
  ASSERT_EQ(platform::OpenLockFile(path, again), 0);
  // A new file now bears the name, and the old lock still does not match it; only the new one
  // does.
  EXPECT_FALSE(lock.Names(path));
  EXPECT_TRUE(again.Names(path));
  // Reopening with create false succeeds now that the file exists, and the lock names it again.
  ASSERT_EQ(platform::OpenLockFile(path, lock, false), 0);
  EXPECT_TRUE(lock.Names(path));
}

}  // namespace
