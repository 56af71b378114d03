// The built launcher reading its administrator settings from the sandbox's machine hive.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/support/registry_sandbox.h"
#include "tests/support/utf16_text.h"

// The launcher finds the sandbox's hives only through the test hook.
#if defined(QOR_TEST_HOOKS)
namespace {

using qortest::Edition;

// Every hive built here starts with this header line of the export format.
constexpr const char* kHeader = "Windows Registry Editor Version 5.00\n";
constexpr const char* kLauncherKey = "[HKEY_LOCAL_MACHINE\\Software\\Halcyra\\QOR\\QOR Launcher]\n";
constexpr const char* kVersionLine = "Velantis Client Launcher Version 12.5.4.9877\n";

// access with F_OK is true for any existing entry, a folder included.
bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

// Runs the launcher with `hive` as machine.reg; a run never changes the hive nor makes a user one.
qortest::RunResult RunWithHive(const qortest::Sandbox& box, const std::string& hive,
                               const std::vector<std::string>& args,
                               Edition edition = Edition::Main64) {
  const std::string machine = box.registry + "/machine.reg";
  // With an empty hive the file is not written, and the check below then expects it to read as
  // empty.
  if (!hive.empty()) qortest::ReplaceFileBytes(machine, hive);
  qortest::RunResult result = qortest::RunLauncher(box, edition, args);
  // Run after the launcher exits, so each test also proves the run is read-only for the hive.
  EXPECT_EQ(qortest::ReadFileBytes(machine), hive) << "the hive is left as it was";
  EXPECT_FALSE(Exists(box.registry + "/user.reg")) << "no user hive is made";
  return result;
}

// With no hive the storage folder falls back to home.
TEST(SettingsEndToEnd, WithoutAHiveTheStorageFolderIsInHome) {
  qortest::Sandbox box;
  const auto result = RunWithHive(box, "", {"-startverboselogging"});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_TRUE(Exists(box.home + "/.qorc-webcache/.qorlauncher-verbose"));
}

TEST(SettingsEndToEnd, ConfigStorageFolderAndDisableLogging) {
  qortest::Sandbox box;
  const std::string folder = box.tmp + "/.qorc-webcache/";
  // The value has two leading spaces and one trailing space; the folder used is box.tmp plus
  // "/.qorc-webcache/", so the launcher trims them.
  const std::string setting =
      std::string(kHeader) + kLauncherKey + "\"ConfigStorageFolder\"=\"  " + box.tmp + " \"\n";
  auto result = RunWithHive(box, setting, {"-startverboselogging"});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_TRUE(Exists(folder + ".qorlauncher-verbose"));
  EXPECT_FALSE(Exists(box.home + "/.qorc-webcache/.qorlauncher-verbose"));
  EXPECT_FALSE(Exists(box.home + "/.qorc-webcache/qorlauncher.log"));
  // The log is UTF-16LE and is turned into ASCII before searching.
  const std::string log =
      qortest::AsciiOfUtf16Le(qortest::ReadFileBytes(folder + "qorlauncher.log"));
  EXPECT_NE(log.find("Velantis Client Launcher Version"), std::string::npos);

  qortest::Sandbox quiet;
  const std::string quietFolder = quiet.tmp + "/.qorc-webcache/";
  result = RunWithHive(quiet,
                       std::string(kHeader) + kLauncherKey + "\"ConfigStorageFolder\"=\"" +
                           quiet.tmp + "\"\n\"DisableLogging\"=dword:00000001\n",
                       {"-startverboselogging"});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_TRUE(Exists(quietFolder + ".qorlauncher-verbose"));
  // DisableLogging as dword 1 leaves the log reading as empty while the verbose marker is still
  // made.
  EXPECT_EQ(qortest::ReadFileBytes(quietFolder + "qorlauncher.log"), "") << "the log gets nothing";
}

// A dword 0 under the launcher key prints only the version line; the legacy key is used while the
// launcher's key is absent, but an empty main key makes it ignored and prints the full usage; the
// string "0" counts as 0; every run exits with 1.
TEST(SettingsEndToEnd, ShowUsageSettingAndTheKeyChoice) {
  const std::string fullUsage =
      qortest::ReadFileBytes(std::string(QOR_SOURCE_DIR) + "/tests/fixtures/usage/qorlauncher.txt");
  const std::string legacy =
      "[HKEY_LOCAL_MACHINE\\Software\\WOW6432Node\\Quillon\\QOR Launcher]\n"
      "\"QORLauncherShowUsage\"=dword:00000000\n";
  const struct {
    std::string hive;
    std::string out;
  } cases[] = {
      {std::string(kHeader) + kLauncherKey + "\"QORLauncherShowUsage\"=dword:00000000\n",
       kVersionLine},
      {std::string(kHeader) + legacy, kVersionLine},
      {std::string(kHeader) + legacy + "[HKEY_LOCAL_MACHINE\\Software\\Halcyra\\QOR]\n", fullUsage},
      {std::string(kHeader) + kLauncherKey + "\"QORLauncherShowUsage\"=\"0\"\n", kVersionLine},
  };
  for (const auto& c : cases) {
    qortest::Sandbox box;
    const auto result = RunWithHive(box, c.hive, {});
    EXPECT_EQ(result.exitCode, 1) << c.hive;
    EXPECT_EQ(result.out, c.out) << c.hive;
  }
}

TEST(SettingsEndToEnd, MalformedHiveKeepsWhatCameBeforeAndIsLogged) {
  for (Edition edition : {Edition::Main64, Edition::Compat32}) {
    qortest::Sandbox box;
    const std::string hive = std::string(kHeader) + kLauncherKey + "\"ConfigStorageFolder\"=\"" +
                             box.tmp + "\"\n\"DisableLogging\"=dword:1zz\n";
    const auto result = RunWithHive(box, hive, {"-startverboselogging"}, edition);
    EXPECT_EQ(result.exitCode, 0);
    const std::string folder = box.tmp + "/.qorc-webcache/";
    EXPECT_TRUE(Exists(folder + ".qorlauncher-verbose")) << "the setting before the bad line holds";
    // Each edition writes its own log name.
    const std::string logName = edition == Edition::Main64 ? "qorlauncher.log" : "qorlauncherl.log";
    const std::string log = qortest::AsciiOfUtf16Le(qortest::ReadFileBytes(folder + logName));
    EXPECT_NE(log.find("Registry file " + box.registry +
                       "/machine.reg: line 4 is malformed (bad value line); the lines after it are "
                       "ignored.\r\n"),
              std::string::npos)
        << log;
    // The bad value's text is not copied into the log.
    EXPECT_EQ(log.find("1zz"), std::string::npos);
  }
}

TEST(SettingsEndToEnd, HostileHivesNeitherCrashNorHang) {
  std::string deepKey = "[HKEY_LOCAL_MACHINE";
  // Builds a key name 20,000 levels deep that stays in memory; the first case writes it with no
  // closing problem other than depth.
  for (int i = 0; i < 20000; ++i) deepKey += "\\k";
  const struct {
    const char* what;
    std::function<bool(const qortest::Sandbox&, const std::string&)> place;
    std::string logged;  // the report's text after the file's name
    bool settingsHold;   // the launcher key before the bad line applies
  } cases[] = {
      {"a key 20,000 levels deep",
       [&](const qortest::Sandbox& box, const std::string& machine) {
         qortest::ReplaceFileBytes(machine, std::string(kHeader) + kLauncherKey +
                                                "\"ConfigStorageFolder\"=\"" + box.tmp + "\"\n" +
                                                deepKey + "]\n");
         return true;
       },
       ": line 4 is malformed (key too deep); the lines after it are ignored.", true},
      {"a FIFO nobody writes",
       [](const qortest::Sandbox&, const std::string& machine) {
         // A FIFO with no writer would block an open for reading; the test expects a report and no
         // timeout.
         return mkfifo(machine.c_str(), 0644) == 0;
       },
       " is not read (not a regular file); it counts as empty.", false},
      {"a link to /dev/zero",
       [](const qortest::Sandbox&, const std::string& machine) {
         // A link to /dev/zero would never end; it is reported as not a regular file.
         return symlink("/dev/zero", machine.c_str()) == 0;
       },
       " is not read (not a regular file); it counts as empty.", false},
      {"a sparse 65 MiB file",
       [](const qortest::Sandbox&, const std::string& machine) {
         qortest::ReplaceFileBytes(machine, std::string(kHeader) + kLauncherKey);
         // 65 << 20 is 68,157,440 bytes, just over the 67,108,864 of 64 MiB; being sparse, it
         // takes almost no disk.
         return truncate(machine.c_str(), 65 << 20) == 0;
       },
       " is not read (larger than 64 MiB); it counts as empty.", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    qortest::Sandbox box;
    const std::string machine = box.registry + "/machine.reg";
    ASSERT_TRUE(c.place(box, machine));
    const auto result = qortest::RunLauncher(box, Edition::Main64, {"-startverboselogging"});
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.signal, 0);
    EXPECT_EQ(result.exitCode, 0);
    // Only the deep-key case keeps the storage folder set before the bad line; the others count as
    // empty, so the folder is in home.
    const std::string folder = (c.settingsHold ? box.tmp : box.home) + "/.qorc-webcache/";
    EXPECT_TRUE(Exists(folder + ".qorlauncher-verbose"));
    const std::string log =
        qortest::AsciiOfUtf16Le(qortest::ReadFileBytes(folder + "qorlauncher.log"));
    EXPECT_NE(log.find("Registry file " + machine + c.logged + "\r\n"), std::string::npos) << log;
  }
}

}  // namespace
#endif
