// Cache cleanup on temporary folders with a fake process source: what each scan removes and
// keeps, and that nothing outside the cache folders is touched.
#include "runtime/cache_cleanup.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "context/launcher_context.h"
#include "platform/file_lock.h"
#include "platform/text.h"
#include "runtime/own_folder.h"
#include "tests/support/log_capture.h"
#include "tests/support/sandbox.h"
#include "tests/support/scoped_context.h"

namespace {

namespace fs = std::filesystem;

std::wstring Wide(const std::string& text) { return platform::DecodeUtf8(text); }

void Put(const std::string& path, const std::string& bytes = "x") {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path) << bytes;
}

// A manifest for this platform naming `zip` and the launch program "qorc".
std::string Manifest(const std::string& zip) {
  return "<qormanifest><platformpackagemap><plat platstring=\"linux-x64\" package=\"p\"/>"
         "</platformpackagemap><packagelist><package name=\"p\" zippackage=\"" +
         zip + "\"><launchinfo name=\"qorc\"/></package></packagelist></qormanifest>";
}

// A runtime in `storage`: its manifest, zip and a cache folder holding the launch program.
void PutRuntime(const std::string& storage, const std::string& name) {
  Put(storage + name + ".xml", Manifest(name + ".zip"));
  Put(storage + name + ".zip", "zip");
  Put(storage + name + ".zip-cache/qorc", "#!/bin/sh\n");
  Put(storage + name + ".zip-cache/lib/data", "d");
}

// A folder name of 200 characters: 30 of them make a path longer than a path may be.
const std::string kLongName(200, 'd');

// Cuts the chain of kLongName folders below `top` into pieces of 10 levels, each moved up beside
// `top`, so that every piece is short enough to be removed by path.
void CutChain(const std::string& top) {
  int fd = open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  int level = 0;
  for (; fd >= 0 && level < 10; ++level) {
    const int next = openat(fd, kLongName.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (next < 0) break;
    close(fd);
    fd = next;
  }
  if (fd < 0) return;
  const std::string rest = top + "-rest";
  const bool cut = level == 10 && renameat(fd, kLongName.c_str(), AT_FDCWD, rest.c_str()) == 0;
  close(fd);
  if (cut) CutChain(rest);
}

struct FakeProcesses {
  CleanupProcessSource Source() {
    CleanupProcessSource source;
    source.snapshot = [this](std::vector<ProcessEntry>& out) {
      ++snapshots;
      out = processes;
      return snapshotResult;
    };
    source.filesInUse = [](std::uint32_t, std::vector<std::wstring>& out) {
      out.clear();
      return 0;
    };
    source.resolve = [](std::wstring_view folder) { return std::wstring(folder); };
    return source;
  }
  std::vector<ProcessEntry> processes;
  int snapshotResult = 0;
  int snapshots = 0;
};

class CacheCleanupTest : public ::testing::Test {
 protected:
  CacheCleanupTest() {
    context_.clientPlatform = L"linux-x64";
    context_.launcherPlatform = L"linux-launcher";
    Use(box_.home + "/.qorc-webcache/", box_.home + "/.qorc-webcache/");
  }

  void Use(const std::string& storage, const std::string& config) {
    storage_ = storage;
    config_ = config;
    fs::create_directories(storage_);
    fs::create_directories(config_);
    // Folders the launcher made: it marked them as its own.
    for (const std::string& folder : {storage_, config_}) {
      Put(folder + platform::EncodeUtf8(kOwnFolderMarker), "");
    }
    context_.binaryStorageFolder = Wide(storage_);
    context_.configStorageFolder = Wide(config_);
  }

  bool Exists(const std::string& path) const { return fs::exists(fs::symlink_status(path)); }

  qortest::Sandbox box_;
  qortest::LogCapture log_{box_.tmp + "/cleanup.log"};
  qortest::ScopedLauncherContext scoped_;
  LauncherContext& context_ = scoped_.Get();
  FakeProcesses processes_;
  std::string storage_;
  std::string config_;
};

TEST_F(CacheCleanupTest, FromMainKeepsRuntimesAndTakesLaunchersAndEmptyFolders) {
  PutRuntime(storage_, "qorc-a");
  Put(storage_ + "orphan.zip");
  Put(storage_ + "qorlauncher-12.4.0.1-linux-all.zip");
  Put(storage_ + "qorlauncher-12.4.0.1-linux-all.zip-cache/qorlauncher64");
  Put(storage_ + ".qorlauncher-verbose", "");
  // The storage path holds "qorc-": a direct subfolder without files of its own goes whole.
  Put(storage_ + "no-own-files/deeper/kept-until-now");
  Put(storage_ + "own-files/f");

  ClearCache(context_, true, processes_.Source());

  EXPECT_EQ(processes_.snapshots, 0);
  for (const char* kept : {"qorc-a.xml", "qorc-a.zip", "qorc-a.zip-cache/qorc",
                           "qorc-a.zip-cache/lib/data", "orphan.zip", "own-files/f"}) {
    EXPECT_TRUE(Exists(storage_ + kept)) << kept;
  }
  for (const char* gone : {"qorlauncher-12.4.0.1-linux-all.zip",
                           "qorlauncher-12.4.0.1-linux-all.zip-cache/qorlauncher64",
                           ".qorlauncher-verbose", "no-own-files"}) {
    EXPECT_FALSE(Exists(storage_ + gone)) << gone;
  }
  const std::wstring logged = log_.Take();
  EXPECT_EQ(logged.find(L"Config file"), std::wstring::npos);  // the folders are one
  EXPECT_EQ(logged.find(L"Found process:"), std::wstring::npos);
  EXPECT_NE(logged.find(L"Found empty folder to remove:  " + Wide(storage_) + L"no-own-files/\n"),
            std::wstring::npos)
      << platform::EncodeUtf8(logged);
}

// Lock files of launcher packages and of runtimes: one another launch holds stays, a free one
// goes.
TEST_F(CacheCleanupTest, LockFilesGoOnlyWhenNoLaunchHoldsThem) {
  const std::string launcher = "qorlauncher-12.4.0.1-linux-all.zip.lock";
  const std::string runtime = "qorc-a.lock";
  std::vector<platform::FileLock> locks(2);
  for (size_t i = 0; i < locks.size(); ++i) {
    const std::string held = storage_ + (i == 0 ? launcher : runtime);
    ASSERT_EQ(platform::OpenLockFile(Wide(held), locks[i]), 0);
    ASSERT_EQ(locks[i].Lock(false), 0);
  }
  for (const char* free : {"qorlauncher-12.4.0.2-linux-all.zip.lock", "qorc-b.lock", "rt.lock"}) {
    Put(storage_ + free, "");
  }

  ClearCache(context_, false, processes_.Source());

  EXPECT_TRUE(locks[0].Names(Wide(storage_ + launcher)));
  EXPECT_TRUE(locks[1].Names(Wide(storage_ + runtime)));
  for (const char* free : {"qorlauncher-12.4.0.2-linux-all.zip.lock", "qorc-b.lock", "rt.lock"}) {
    EXPECT_FALSE(Exists(storage_ + free)) << free;
  }
  const std::wstring logged = log_.Take();
  for (const std::string& held : {launcher, runtime}) {
    EXPECT_NE(logged.find(L"Lock file in use by another launch, kept:  " + Wide(storage_ + held)),
              std::wstring::npos)
        << held;
  }
}

// A chain of folders deeper than a path reaches (as 3,000 one-letter levels are): what the walk
// cannot reach stays, and the log names the folder that could not go.
TEST_F(CacheCleanupTest, FolderChainBeyondTheWalkIsNamed) {
  const std::string cache = storage_ + "orphan.zip-cache";
  Put(storage_ + "orphan.zip");
  Put(cache + "/top-file");
  int fd = open(cache.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  for (int level = 0; level < 30 && fd >= 0; ++level) {
    ASSERT_EQ(mkdirat(fd, kLongName.c_str(), 0700), 0);
    const int next = openat(fd, kLongName.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    close(fd);
    fd = next;
  }
  ASSERT_GE(fd, 0);
  close(fd);

  EXPECT_EQ(ClearCache(context_, false, processes_.Source()), 0);
  CutChain(cache);  // for the sandbox's removal

  EXPECT_FALSE(Exists(storage_ + "orphan.zip"));
  EXPECT_FALSE(Exists(cache + "/top-file"));
  const std::wstring logged = log_.Take();
  EXPECT_NE(logged.find(L"Folder not removed whole, what it still holds was out of reach:  " +
                        Wide(cache) + L"\n"),
            std::wstring::npos)
      << platform::EncodeUtf8(logged);
}

// The storage folder swapped for a link to the user's files after the cleanup judged it (here
// while it lists the processes): nothing there is removed, and the stop is named at the end.
TEST_F(CacheCleanupTest, AFolderSwappedAfterItsJudgementLosesNothing) {
  Use(box_.work + "/store/", box_.work + "/config/");
  Put(storage_ + "orphan.zip");
  const std::string user = box_.work + "/projects/";
  Put(user + "orphan.zip", "the user's");
  Put(user + "orphan.zip-cache/f", "the user's");
  CleanupProcessSource source = processes_.Source();
  source.snapshot = [&](std::vector<ProcessEntry>& out) {
    out.clear();
    fs::rename(box_.work + "/store", box_.work + "/store-moved");
    fs::create_directory_symlink(user, box_.work + "/store");
    return 0;
  };

  EXPECT_EQ(ClearCache(context_, false, source), 0);

  EXPECT_EQ(qortest::ReadFileBytes(user + "orphan.zip"), "the user's");
  EXPECT_EQ(qortest::ReadFileBytes(user + "orphan.zip-cache/f"), "the user's");
  const std::wstring logged = log_.Take();
  EXPECT_NE(logged.find(L"The cleanup stopped: " + Wide(storage_) +
                        L" is no longer the folder it checked; the rest stays.\n"),
            std::wstring::npos)
      << platform::EncodeUtf8(logged);
}

TEST_F(CacheCleanupTest, FullScanSparesRuntimesInUseAndTheirConfiguration) {
  Use(box_.work + "/store/", box_.work + "/config/");
  PutRuntime(storage_, "qorc-a");
  PutRuntime(storage_, "qorc-b");
  Put(storage_ + "broken.xml", "<qormanifest");
  Put(storage_ + "orphan.zip");
  Put(storage_ + "orphan.zip-cache/f");
  const std::string readOnly = storage_ + "qorc-b.zip-cache/lib/data";
  chmod(readOnly.c_str(), 0444);
  Put(config_ + "qorc-a.zip-cache/settings.ini");
  Put(config_ + "qorc-b.zip-cache/settings.ini");
  Put(config_ + "layout.xml");
  Put(config_ + "notes.txt");
  Put(config_ + "unrelated/f");
  processes_.processes = {{Wide(storage_ + "qorc-a.zip-cache/qorc"), 42, 7}, {L"bash", 43, 0}};

  ClearCache(context_, false, processes_.Source());

  for (const char* kept : {"qorc-a.xml", "qorc-a.zip", "qorc-a.zip-cache/qorc"}) {
    EXPECT_TRUE(Exists(storage_ + kept)) << kept;
  }
  for (const char* gone : {"qorc-b.xml", "qorc-b.zip", "qorc-b.zip-cache", "broken.xml",
                           "orphan.zip", "orphan.zip-cache"}) {
    EXPECT_FALSE(Exists(storage_ + gone)) << gone;
  }
  // The running client's configuration folder has the protected cache folder's name.
  EXPECT_TRUE(Exists(config_ + "qorc-a.zip-cache/settings.ini"));
  EXPECT_FALSE(Exists(config_ + "qorc-b.zip-cache"));
  EXPECT_FALSE(Exists(config_ + "layout.xml"));
  EXPECT_TRUE(Exists(config_ + "notes.txt"));
  EXPECT_TRUE(Exists(config_ + "unrelated/f"));
  const std::string logged = platform::EncodeUtf8(log_.Take());
  EXPECT_NE(logged.find("Found process:  42 - " + storage_ + "qorc-a.zip-cache/qorc\n"),
            std::string::npos);
  EXPECT_NE(logged.find("Config file to skip:  " + config_ + "qorc-a.zip-cache/\n"),
            std::string::npos)
      << logged;
  EXPECT_NE(logged.find("plist<<" + storage_ + "qorc-a.zip-cache/\n"), std::string::npos);
}

TEST_F(CacheCleanupTest, FailedProcessListProtectsEveryRuntime) {
  Use(box_.work + "/store/", box_.work + "/store/");
  PutRuntime(storage_, "qorc-a");
  Put(storage_ + "broken.xml", "<qormanifest");
  processes_.snapshotResult = 1627;

  ClearCache(context_, false, processes_.Source());

  EXPECT_TRUE(Exists(storage_ + "qorc-a.zip-cache/qorc"));
  EXPECT_TRUE(Exists(storage_ + "qorc-a.xml"));
  EXPECT_FALSE(Exists(storage_ + "broken.xml"));
  EXPECT_NE(log_.Take().find(L"Process list unavailable (1627); every runtime counts as in use.\n"),
            std::wstring::npos);
}

TEST_F(CacheCleanupTest, NothingOutsideTheCacheFoldersIsRemoved) {
  Use(box_.work + "/store/", box_.work + "/config/");
  const std::string outside = box_.work + "/outside/";
  Put(outside + "victim.zip", "keep");
  Put(outside + "victim.zip-cache/keep");
  Put(outside + "inner/keep");
  Put(storage_ + "climb.xml", Manifest("../outside/victim.zip"));
  fs::create_directory_symlink(outside, storage_ + "escape");
  Put(storage_ + "escape.xml", Manifest("escape/victim.zip"));
  Put(storage_ + "linked.zip");
  fs::create_directory_symlink(outside, storage_ + "linked.zip-cache");
  PutRuntime(storage_, "qorc-b");
  fs::create_directory_symlink(outside + "inner", storage_ + "qorc-b.zip-cache/to-outside");
  // A name the manifest protects elsewhere stays where it is.
  Put(storage_ + "qorc-c.xml", Manifest("qorc-c.zip"));
  processes_.processes = {{Wide(storage_ + "qorc-c.zip-cache/qorc"), 42, 7}};
  Put(config_ + "qorc-c.zip", "same name as the protected zip");

  ClearCache(context_, false, processes_.Source());

  for (const char* kept : {"victim.zip", "victim.zip-cache/keep", "inner/keep"}) {
    EXPECT_TRUE(Exists(outside + kept)) << kept;
  }
  EXPECT_TRUE(Exists(storage_ + "escape"));
  EXPECT_FALSE(Exists(storage_ + "linked.zip-cache"));
  EXPECT_FALSE(Exists(storage_ + "climb.xml"));
  EXPECT_TRUE(Exists(storage_ + "qorc-b.zip-cache/to-outside"));  // a folder link is not walked
  EXPECT_FALSE(Exists(storage_ + "qorc-b.zip-cache/qorc"));
  EXPECT_TRUE(Exists(config_ + "qorc-c.zip"));
  const std::string logged = platform::EncodeUtf8(log_.Take());
  EXPECT_NE(
      logged.find("Refused to remove outside the cache:  " + storage_ + "escape/victim.zip\n"),
      std::string::npos)
      << logged;
}

}  // namespace
