// The built launcher cleaning its cache: running clients keep their runtimes, nothing outside the
// cache folders changes, a file that cannot be removed is moved aside, secure launch leaves the
// installation folder alone.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <string>

#include "platform/child_process.h"
#include "platform/text.h"
#include "tests/support/runtime_fixture.h"
#include "tests/support/sandbox.h"
#include "tests/support/text_shape.h"
#include "tests/support/utf16_text.h"

namespace qortest {
namespace {

namespace fs = std::filesystem;

void Put(const std::string& path, const std::string& bytes = "x", int mode = 0644) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
  chmod(path.c_str(), static_cast<mode_t>(mode));
}

// A manifest for every Linux platform naming `zip` and the launch program "qorc".
std::string Manifest(const std::string& zip) {
  std::string plats;
  for (const char* plat : {"linux-x64", "linux-ia32", "linux-arm64", "linux-all"}) {
    plats += std::string("<plat platstring=\"") + plat + "\" package=\"p\"/>";
  }
  return "<qormanifest><platformpackagemap>" + plats +
         "</platformpackagemap><packagelist><package name=\"p\" zippackage=\"" + zip +
         "\"><launchinfo name=\"qorc\"/></package></packagelist></qormanifest>";
}

void PutRuntime(const std::string& storage, const std::string& name, const std::string& client) {
  Put(storage + name + ".xml", Manifest(name + ".zip"));
  Put(storage + name + ".zip", "zip of " + name);
  Put(storage + name + ".zip-cache/qorc", client, 0755);
  Put(storage + name + ".zip-cache/lib/data", "data of " + name);
}

// Every entry below `folder`, links not followed: a file's bytes, a link's target, "/" a folder.
std::map<std::string, std::string> Contents(const std::string& folder) {
  std::map<std::string, std::string> found;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    const std::string relative = fs::relative(entry.path(), folder).string();
    if (entry.is_symlink()) {
      found[relative] = "-> " + fs::read_symlink(entry.path()).string();
    } else if (entry.is_directory()) {
      found[relative] = "/";
    } else {
      found[relative] = ReadFileBytes(entry.path().string());
    }
  }
  return found;
}

bool Exists(const std::string& path) { return fs::exists(fs::symlink_status(path)); }

// A log's text with CR LF as LF.
std::string LogText(const std::string& path) {
  std::string text = AsciiOfUtf16Le(ReadFileBytes(path));
  std::erase(text, '\r');
  return text;
}

// The cache of a user whose home is reached through a link, two clients running from it.
class CacheCleanupE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(realHome_);
    fs::create_directory_symlink(realHome_, home_);
    Put(outside_ + "victim.zip", "victim");
    Put(outside_ + "victim.zip-cache/keep", "keep");
    Put(outside_ + "notes.txt", "notes");
    before_ = Contents(outside_);

    PutRuntime(real_, "qorc-a", FakeQorcScript());
    PutRuntime(real_, "qorc-b", FakeQorcScript());
    PutRuntime(real_, "qorc-c", ReadFileBytes(QOR_PROCESS_PROBE));
    PutRuntime(real_, "qorc-d", FakeQorcScript());
    Put(real_ + "orphan.zip");
    Put(real_ + "orphan.zip-cache/f");
    Put(real_ + kLauncher + ".zip");
    Put(real_ + kLauncher + ".xml", "<qormanifest/>");
    Put(real_ + kLauncher + ".zip-cache/qorlauncher64", "old launcher", 0755);
    Put(real_ + "broken.xml", "<qormanifest");
    Put(real_ + "climb.xml", Manifest("../../outside/victim.zip"));
    Put(real_ + "qorc-a.lock", "");
    Put(real_ + "linked.zip");
    fs::create_directory_symlink(outside_, real_ + "linked.zip-cache");
    fs::create_directory_symlink(outside_, real_ + "escape");
    Put(real_ + "escape.xml", Manifest("escape/victim.zip"));
    fs::create_directory_symlink(outside_, real_ + "qorc-b.zip-cache/to-outside");

    // c: the probe started in another folder; d: the script client in its cache folder.
    ASSERT_EQ(platform::StartProcess(Wide(storage_ + "qorc-c.zip-cache/qorc"), {L"qorc"},
                                     {L"PROBE_SLEEP=60"}, Wide(box_.work),
                                     platform::StartMode::Detached, clientC_),
              0);
    ASSERT_EQ(platform::StartProcess(Wide(storage_ + "qorc-d.zip-cache/qorc"), {L"qorc"},
                                     {L"QORC_FAKE_SLEEP=60", L"PATH=/usr/bin:/bin"},
                                     Wide(storage_ + "qorc-d.zip-cache"),
                                     platform::StartMode::Detached, clientD_),
              0);
  }

  void TearDown() override {
    for (platform::ChildProcess* client : {&clientC_, &clientD_}) {
      if (client->Id() <= 0) continue;
      kill(-client->Id(), SIGKILL);  // the script's sleep too
      int exitCode = 0;
      platform::WaitForExit(*client, exitCode);
    }
  }

  static std::wstring Wide(const std::string& text) { return platform::DecodeUtf8(text); }

  RunResult Clean(const std::vector<std::string>& args, EnvList env = {}) {
    env.emplace_back("HOME", home_);
    return RunLauncher(box_, Edition::Main64, args, env);
  }

  bool Running(const platform::ChildProcess& client) const {
    return kill(client.Id(), 0) == 0 &&
           ReadFileBytes("/proc/" + std::to_string(client.Id()) + "/stat").find(") Z ") ==
               std::string::npos;
  }

  // What every cleanup of this cache in the default layout leaves.
  void ExpectDefaultLayoutResult(const RunResult& result) {
    EXPECT_EQ(result.exitCode, 0) << result.err;
    const std::string heading = "\nClearing cache " + storage_ + "\n";
    EXPECT_TRUE(result.out.size() >= heading.size() &&
                result.out.compare(result.out.size() - heading.size(), heading.size(), heading) ==
                    0)
        << result.out;
    for (const std::string runtime : {"qorc-c", "qorc-d"}) {
      for (const std::string part : {".xml", ".zip", ".zip-cache/qorc", ".zip-cache/lib/data"}) {
        EXPECT_TRUE(Exists(real_ + runtime + part)) << runtime + part;
      }
    }
    EXPECT_TRUE(Running(clientC_));
    EXPECT_TRUE(Running(clientD_));
    for (const std::string& gone : std::vector<std::string>{
             "qorc-a.xml", "qorc-a.zip", "qorc-a.zip-cache", "qorc-b.xml", "qorc-b.zip",
             "qorc-b.zip-cache/qorc", "qorc-b.zip-cache/lib", "orphan.zip", "orphan.zip-cache",
             kLauncher + ".zip", kLauncher + ".xml", kLauncher + ".zip-cache", "broken.xml",
             "climb.xml", "linked.zip", "linked.zip-cache", "escape.xml", "qorc-a.lock"}) {
      EXPECT_FALSE(Exists(real_ + gone)) << gone;
    }
    // Links are never walked: the one inside a removed folder keeps that folder.
    EXPECT_EQ(fs::read_symlink(real_ + "qorc-b.zip-cache/to-outside").string(), outside_);
    EXPECT_EQ(fs::read_symlink(real_ + "escape").string(), outside_);
    EXPECT_EQ(Contents(outside_), before_);
    // The log went with the cache; the lines after it started a private new one.
    struct stat log = {};
    ASSERT_EQ(stat((real_ + "qorlauncher.log").c_str(), &log), 0);
    EXPECT_EQ(log.st_mode & 0777, 0600u);
  }

  const std::string kLauncher = "qorlauncher-12.4.0.1-linux-all";
  Sandbox box_;
  std::string realHome_ = box_.root + "/real-home";
  std::string home_ = box_.root + "/home-link";
  std::string storage_ = home_ + "/.qorc-webcache/";  // as the launcher names it
  std::string real_ = realHome_ + "/.qorc-webcache/";
  std::string outside_ = box_.root + "/outside/";
  std::map<std::string, std::string> before_;
  platform::ChildProcess clientC_;
  platform::ChildProcess clientD_;
};

TEST_F(CacheCleanupE2E, CleanupLinkSparesRunningClientsAndTouchesNothingOutside) {
  const std::string held = storage_ + kLauncher + ".zip-cache/qorlauncher64";
  const RunResult result = Clean({"qor12://127.0.0.1/cleanup?protocol=S"},
                                 {{"QOR_TEST_FILE_FAULTS", "remove:32:" + held}});
  ExpectDefaultLayoutResult(result);

  // The file that could not be removed went aside and was recorded.
  std::string moved;
  for (const auto& entry : fs::directory_iterator(box_.tmp)) {
    const std::string name = entry.path().filename().string();
    if (MatchesShape(name, "_AAA.qorlauncher64")) moved = entry.path();
  }
  ASSERT_FALSE(moved.empty());
  EXPECT_EQ(ReadFileBytes(moved), "old launcher");
  EXPECT_NE(ReadFileBytes(box_.data + "/qorlauncher/pending-removals").find(moved + '\0'),
            std::string::npos);
}

TEST_F(CacheCleanupE2E, ActionCleanupDoesWhatTheLinkDoes) {
  ExpectDefaultLayoutResult(Clean({"-action", "cleanup"}));
}

TEST_F(CacheCleanupE2E, OwnConfigurationFolderKeepsTheRunningClientsFolders) {
  const std::string config = box_.root + "/cfg/.qorc-webcache/";
  for (const std::string runtime : {"qorc-a", "qorc-b", "qorc-c", "qorc-d"}) {
    Put(config + runtime + ".zip-cache/settings.ini", runtime);
  }
  Put(config + "layout.xml");
  Put(config + "notes.txt");
  // The folder held the cache before: an administrator marked it as the launcher's own.
  Put(config + ".velantis-launcher-folder", "");
  WriteLauncherSettings(box_, "\"ConfigStorageFolder\"=\"" + box_.root +
                                  "/cfg\"\n\"DisableLogging\"=dword:00000001\n");
  const RunResult result = Clean({"qor12://127.0.0.1/cleanup?protocol=S"});
  EXPECT_EQ(result.exitCode, 0) << result.err;

  EXPECT_TRUE(Exists(config + "qorc-c.zip-cache/settings.ini"));
  EXPECT_TRUE(Exists(config + "qorc-d.zip-cache/settings.ini"));
  EXPECT_FALSE(Exists(config + "qorc-a.zip-cache"));
  EXPECT_FALSE(Exists(config + "qorc-b.zip-cache"));
  EXPECT_FALSE(Exists(config + "layout.xml"));
  EXPECT_TRUE(Exists(config + "notes.txt"));
  EXPECT_TRUE(Exists(real_ + "qorc-c.zip-cache/qorc"));
  EXPECT_FALSE(Exists(real_ + "qorc-a.zip-cache"));
  // Logging is off, yet the cleanup's own lines reach the log.
  const std::string log = LogText(config + "qorlauncher.log");
  EXPECT_NE(log.find("Config file to skip:  " + config + "qorc-c.zip-cache/\n"), std::string::npos)
      << log;
  EXPECT_NE(log.find("Config file to remove:  " + config + "qorc-a.zip-cache/\n"),
            std::string::npos);
  EXPECT_NE(log.find("Do not remove folder it is in use.\n"), std::string::npos);
  EXPECT_NE(log.find("Refused to remove outside the cache:  " + storage_ + "escape/victim.zip\n"),
            std::string::npos);
  EXPECT_EQ(log.find("Velantis Client Launcher"), std::string::npos);
  EXPECT_EQ(Contents(outside_), before_);
}

// Storage settings that name the user's own folders, or any folder that is not the launcher's:
// the cleanup refuses with 2 and names the folder, and the user's files there, which its rules
// would match, all survive. The folders a list names stay refused even with the marker.
TEST(CacheCleanupRefusalE2E, TheUsersFoldersAreNeverCleaned) {
  const std::map<std::string, std::string> userFiles = {
      {"holiday-photos.zip", "photos"},
      {"thesis.zip", "thesis"},
      {"notes.xml", "<notes/>"},
      {"pom.xml", "<project/>"},
      {"qorlauncher-howto.txt", "howto"},
      {"qorc-project/src/main.c", "int"},
      {"rt.lock", "lock"},
  };
  const std::string notOwn =
      "it is not marked as the launcher's own (no .velantis-launcher-folder file in it)";
  const struct {
    const char* name;
    std::string settings;  // machine.reg values, "ROOT" standing for the sandbox root
    std::string userDirs;  // user-dirs.dirs
    std::string target;    // below the sandbox root: where the user's files lie
    std::string shown;     // the folder the message names, below the sandbox root
    std::string why;
    bool marked;  // the target holds the launcher's marker
  } rows[] = {
      {"home", "\"BinaryStorageFolder\"=\"%HOME%\"\n", "", "home/", "home/",
       "it is the home folder", true},
      {"Documents from user-dirs.dirs", "\"BinaryStorageFolder\"=\"%HOME%/Papers\"\n",
       "XDG_DOCUMENTS_DIR=\"$HOME/Papers\"\n", "home/Papers/", "home/Papers/",
       "it is the Documents folder", false},
      {"default Pictures", "\"BinaryStorageFolder\"=\"%HOME%/Pictures/\"\n", "", "home/Pictures/",
       "home/Pictures/", "it is the Pictures folder", true},
      {"above the home folder", "\"BinaryStorageFolder\"=\"%HOME%/..\"\n", "", "home/", "home/../",
       "it holds the home folder (ROOT/home)", false},
      // The configuration folder gains .qorc-webcache/, here a link to the Music folder: no run
      // uses a link at the folder's own name.
      {"configuration folder through a link", "\"ConfigStorageFolder\"=\"ROOT/cfg\"\n", "",
       "home/Music/", "cfg/.qorc-webcache",
       "it is a link to ROOT/home/Music, not a folder of its own (to keep the files elsewhere, "
       "remove the link and set BinaryStorageFolder to that folder)",
       true},
      // Folders no list names, which held the user's files before the launcher came.
      {"a projects folder", "\"BinaryStorageFolder\"=\"%HOME%/projects\"\n", "", "home/projects/",
       "home/projects/", notOwn, false},
      {"the cache folder", "\"BinaryStorageFolder\"=\"%HOME%/.cache\"\n", "", "home/.cache/",
       "home/.cache/", notOwn, false},
      {"a folder outside the home", "\"BinaryStorageFolder\"=\"ROOT/var-tmp\"\n", "", "var-tmp/",
       "var-tmp/", notOwn, false},
      {"Documents while user-dirs.dirs names another",
       "\"BinaryStorageFolder\"=\"%HOME%/Documents\"\n", "XDG_DOCUMENTS_DIR=\"$HOME/Papers\"\n",
       "home/Documents/", "home/Documents/", notOwn, false},
      {"music in lower case", "\"BinaryStorageFolder\"=\"%HOME%/music\"\n", "", "home/music/",
       "home/music/", notOwn, false},
  };
  const auto withRoot = [](std::string text, const std::string& root) {
    if (const size_t at = text.find("ROOT"); at != std::string::npos) text.replace(at, 4, root);
    return text;
  };
  for (const auto& row : rows) {
    for (const std::string command : {"-action", "qor12://127.0.0.1/cleanup?protocol=S"}) {
      SCOPED_TRACE(std::string(row.name) + ", " + command);
      Sandbox box;
      const std::string target = box.root + "/" + row.target;
      for (const auto& [name, bytes] : userFiles) Put(target + name, bytes);
      if (row.marked) Put(target + ".velantis-launcher-folder", "");
      fs::create_directories(box.root + "/cfg");
      fs::create_directory_symlink(box.home + "/Music", box.root + "/cfg/.qorc-webcache");
      std::ofstream(box.config + "/user-dirs.dirs") << row.userDirs;
      WriteLauncherSettings(box, withRoot(row.settings, box.root));
      const std::vector<std::string> args = command == "-action"
                                                ? std::vector<std::string>{"-action", "cleanup"}
                                                : std::vector<std::string>{command};

      const RunResult result = RunLauncher(box, Edition::Main64, args);
      EXPECT_EQ(result.exitCode, 2) << result.out << result.err;
      // The cleanup's own refusal, or that of every run for a link.
      const std::string refusal = box.root + "/" + row.shown + ": " + withRoot(row.why, box.root);
      EXPECT_TRUE(result.err.find("Refusing to clean the cache in " + refusal + ".") !=
                      std::string::npos ||
                  result.err == "Refusing to use " + refusal + ".\n")
          << result.err;
      EXPECT_EQ(result.out.find("Clearing cache"), std::string::npos) << result.out;
      for (const auto& [name, bytes] : userFiles) {
        EXPECT_EQ(ReadFileBytes(target + name), bytes) << name;
      }
    }
  }
}

// The launcher's own folders beside the default one: a folder it made, one it found empty (both
// marked at the first run), and one an administrator marked by hand. The cleanup cleans them
// as it cleans the default folder.
TEST(CacheCleanupOwnFolderE2E, MadeFoundEmptyOrMarkedFoldersAreCleaned) {
  const struct {
    const char* name;
    std::string folder;  // below the sandbox root
    bool existsEmpty;
    bool markedByHand;
  } rows[] = {
      {"made by the launcher", "made", false, false},
      {"found empty", "empty", true, false},
      {"marked by hand, music in lower case", "home/music", false, true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Sandbox box;
    const std::string folder = box.root + "/" + row.folder + "/";
    const std::string marker = folder + ".velantis-launcher-folder";
    if (row.existsEmpty) fs::create_directories(folder);
    if (row.markedByHand) {
      Put(folder + "notes.txt", "notes");
      Put(marker, "");
    }
    WriteLauncherSettings(box, "\"BinaryStorageFolder\"=\"" + folder + "\"\n");
    const RunResult first = RunLauncher(box, Edition::Main64, {"-startverboselogging"});
    EXPECT_EQ(first.exitCode, 0) << first.err;
    EXPECT_EQ(fs::symlink_status(marker).type(), fs::file_type::regular);

    Put(folder + "orphan.zip");
    Put(folder + "orphan.zip-cache/f");
    Put(folder + "rt.lock", "");
    const RunResult result = RunLauncher(box, Edition::Main64, {"-action", "cleanup"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_NE(result.out.find("Clearing cache " + folder), std::string::npos) << result.out;
    for (const char* gone : {"orphan.zip", "orphan.zip-cache", "rt.lock"}) {
      EXPECT_FALSE(Exists(folder + gone)) << gone;
    }
    // A folder left with its marker alone goes with it; the user's file keeps the other.
    EXPECT_EQ(Exists(folder), row.markedByHand);
    if (row.markedByHand) {
      EXPECT_EQ(ReadFileBytes(folder + "notes.txt"), "notes");
    }
  }
}

// A user who moved the cache away with a link at the default folder's name: the link is no folder
// of the launcher's, whether it leads into the home or out of it. Every run refuses it, the
// cleanup's among them, and the files where it leads stay untouched.
TEST(CacheCleanupOwnershipE2E, ALinkAtTheDefaultFolderIsRefused) {
  for (const std::string target : {"home/projects", "elsewhere"}) {
    for (const std::string command : {"-action", "qor12://127.0.0.1/cleanup?protocol=S"}) {
      SCOPED_TRACE(target + ", " + command);
      Sandbox box;
      const std::string folder = box.root + "/" + target + "/";
      Put(folder + "plan.xml", "<plan/>");
      Put(folder + "backup.zip", "backup");
      const std::map<std::string, std::string> before = Contents(folder);
      const std::string link = box.home + "/.qorc-webcache";
      fs::create_directory_symlink(box.root + "/" + target, link);
      const std::vector<std::string> args = command == "-action"
                                                ? std::vector<std::string>{"-action", "cleanup"}
                                                : std::vector<std::string>{command};

      const RunResult result = RunLauncher(box, Edition::Main64, args);
      EXPECT_EQ(result.exitCode, 2) << result.out << result.err;
      EXPECT_EQ(result.err, "Refusing to use " + link + ": it is a link to " + box.root + "/" +
                                target +
                                ", not a folder of its own (to keep the files elsewhere, remove "
                                "the link and set BinaryStorageFolder to that folder).\n");
      EXPECT_EQ(result.out.find("Clearing cache"), std::string::npos) << result.out;
      // Nor does any other run write there.
      EXPECT_EQ(RunLauncher(box, Edition::Main64, {"-startverboselogging"}).exitCode, 2);
      EXPECT_EQ(Contents(folder), before);
    }
  }
}

// Marked folders that another user could change, or whose marker another user owns: the marker
// proves nothing there, so the cleanup refuses with 2, names what failed, and removes nothing.
TEST(CacheCleanupOwnershipE2E, MarkedFoldersOthersCouldChangeAreRefused) {
  const std::map<std::string, std::string> userFiles = {
      {"holiday-photos.zip", "photos"},   {"thesis.zip", "thesis"},
      {"notes.xml", "<notes/>"},          {"qorlauncher-howto.txt", "howto"},
      {"qorc-project/src/main.c", "int"},
  };
  const bool root = geteuid() == 0;
  const struct {
    const char* name;
    mode_t mode;
    bool foreignFolder;
    bool foreignMarker;
    std::string why;
  } rows[] = {
      {"writable by all", 0777, false, false, "it is writable by others (mode 0777)"},
      {"writable by all, sticky", 01777, false, false, "it is writable by others (mode 1777)"},
      // Any group: the rule does not count on the group having no other member.
      {"writable by its group", 0775, false, false, "it is writable by its group (mode 0775)"},
      {"owned by another user", 0755, true, false, "it is owned by another user (uid 65534)"},
      {"marker owned by another user", 0755, false, true,
       "its .velantis-launcher-folder file is owned by another user (uid 65534)"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    if ((row.foreignFolder || row.foreignMarker) && !root) {
      std::cerr << "skipped without root (giving a file to another user): " << row.name << "\n";
      continue;
    }
    Sandbox box;
    const std::string folder = box.root + "/store/";
    for (const auto& [name, bytes] : userFiles) Put(folder + name, bytes);
    Put(folder + ".velantis-launcher-folder", "");
    ASSERT_EQ(chmod(folder.c_str(), row.mode), 0);
    if (row.foreignFolder) {
      ASSERT_EQ(chown(folder.c_str(), 65534, 65534), 0);
    }
    if (row.foreignMarker) {
      ASSERT_EQ(chown((folder + ".velantis-launcher-folder").c_str(), 65534, 65534), 0);
    }
    WriteLauncherSettings(box, "\"BinaryStorageFolder\"=\"" + folder + "\"\n");

    const RunResult result = RunLauncher(box, Edition::Main64, {"-action", "cleanup"});
    EXPECT_EQ(result.exitCode, 2) << result.out << result.err;
    EXPECT_NE(result.err.find("Refusing to clean the cache in " + folder + ": " + row.why + "."),
              std::string::npos)
        << result.err;
    for (const auto& [name, bytes] : userFiles) {
      EXPECT_EQ(ReadFileBytes(folder + name), bytes) << name;
    }
  }
}

// A chain of 3,000 folders below an orphan's cache folder, too deep for a path to reach, in the
// default folders: the cleanup removes its own log with the cache, and the line naming the
// folder it could not remove is written after that, into the log that remains and on standard
// error.
TEST(CacheCleanupLeftOverE2E, WhatStaysIsNamedInTheLogThatRemainsAndOnStandardError) {
  Sandbox box;
  const std::string storage = box.home + "/.qorc-webcache/";
  const std::string cache = storage + "orphan.zip-cache";
  Put(storage + "orphan.zip");
  Put(cache + "/top-file");
  int fd = open(cache.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  for (int level = 0; level < 3000 && fd >= 0; ++level) {
    ASSERT_EQ(mkdirat(fd, "d", 0700), 0);
    const int next = openat(fd, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    close(fd);
    fd = next;
  }
  ASSERT_GE(fd, 0);

  // Walking the chain as deep as a path reaches takes seconds: a longer limit than a plain run's.
  const RunResult result = RunProgramUnder(box, {"/usr/bin/env"}, LauncherPath(Edition::Main64),
                                           {"-action", "cleanup"}, {}, 180);

  // Removes the chain from the bottom up, each folder through its parent's descriptor.
  for (int level = 0; level < 3000 && fd >= 0; ++level) {
    const int parent = openat(fd, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    close(fd);
    fd = parent;
    if (fd >= 0) unlinkat(fd, "d", AT_REMOVEDIR);
  }
  if (fd >= 0) close(fd);

  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_FALSE(Exists(storage + "orphan.zip"));
  EXPECT_FALSE(Exists(cache + "/top-file"));
  const std::string line =
      "Folder not removed whole, what it still holds was out of reach:  " + cache + "\n";
  EXPECT_NE(result.err.find(line), std::string::npos) << result.err;
  const std::string log = LogText(storage + "qorlauncher.log");
  EXPECT_NE(log.find(line), std::string::npos) << log;
}

TEST(CacheCleanupSecureE2E, SecureLaunchLeavesTheInstallationFolder) {
  Sandbox box;
  const std::string install = box.root + "/install/";
  PutRuntime(install, "qorc-a", "client");
  Put(install + "orphan.zip");
  Put(install + "qorlauncher-12.4.0.1-linux-all.zip");
  Put(install + "qorc-empty/sub/f");
  const std::map<std::string, std::string> installed = Contents(install);
  const std::string config = box.home + "/.qorc-webcache/";
  Put(config + "qorc-x.zip-cache/f");
  Put(config + "layout.xml");
  WriteLauncherSettings(box, "\"INSTALLDIR\"=\"" + install + "\"\n");

  const RunResult result =
      RunLauncher(box, Edition::Main64, {"qorsr12://127.0.0.1/cleanup?protocol=S"});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_NE(result.out.find("\nClearing cache " + install + "\n"), std::string::npos);
  EXPECT_EQ(Contents(install), installed);
  EXPECT_FALSE(Exists(config + "qorc-x.zip-cache"));
  EXPECT_FALSE(Exists(config + "layout.xml"));
  const std::string log = LogText(config + "qorlauncher.log");
  EXPECT_NE(log.find("Config file to remove:  " + config + "qorc-x.zip-cache/\n"),
            std::string::npos)
      << log;
  for (const char* quiet :
       {"Not found in our list", "Do not remove folder", "unaccompanied zip",
        "Delete any cache subfolder", "Found launcher folder", "Found empty folder"}) {
    EXPECT_EQ(log.find(quiet), std::string::npos) << quiet;
  }
}

}  // namespace
}  // namespace qortest
