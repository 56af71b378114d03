// The built editions' log file, verbose switches and configuration folder in a sandbox.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/sandbox.h"
#include "tests/support/text_shape.h"
#include "tests/support/utf16_text.h"

namespace {

using qortest::Edition;

// No XDG folders: everything hangs off $HOME.
const qortest::EnvList kNoXdg = {{"XDG_CONFIG_HOME", ""}, {"XDG_DATA_HOME", ""}};

using qortest::AsciiOfUtf16Le;

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(text.substr(start, end - start));
  }
  return lines;
}

std::string Pid(const std::string& record) { return record.substr(1, 8); }

unsigned Mode(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 ? info.st_mode & 0777 : 01000;
}

TEST(LogEndToEnd, VerboseSwitchesCreateAndRemoveTheMarker) {
  for (Edition edition : {Edition::Main64, Edition::Compat32}) {
    qortest::Sandbox box;
    const std::string marker = box.home + "/.qorc-webcache/.qorlauncher-verbose";
    const struct {
      const char* switchName;
      const char* out;
      int exitCode;
      bool markerAfter;
      const char* err = "";
    } runs[] = {
        {"-startverboselogging", "Logging enabled\r\n", 0, true},
        {"-startverboselogging", "", 1, true, "Logging already enabled\r\n"},
        {"-stopverboselogging", "Logging disabled\r\n", 0, false},
        {"-stopverboselogging", "Logging already disabled\r\n", 0, false},
    };
    for (const auto& run : runs) {
      const auto result = qortest::RunLauncher(box, edition, {run.switchName}, kNoXdg);
      EXPECT_EQ(result.out, run.out) << run.switchName;
      if (*run.err != '\0') {
        EXPECT_EQ(result.err, run.err) << run.switchName;
      }
      EXPECT_EQ(result.exitCode, run.exitCode) << run.switchName;
      EXPECT_EQ(access(marker.c_str(), F_OK) == 0, run.markerAfter) << run.switchName;
    }
  }
}

TEST(LogEndToEnd, RunsAppendTheirOwnRecords) {
  qortest::Sandbox box;
  const std::string folder = box.home + "/.qorc-webcache";
  const std::string log = folder + "/qorlauncher.log";
  qortest::RunLauncher(box, Edition::Main64, {"-stopverboselogging"}, kNoXdg);
  const std::string first = qortest::ReadFileBytes(log);
  qortest::RunLauncher(box, Edition::Main64, {"-stopverboselogging"}, kNoXdg);
  const std::string both = qortest::ReadFileBytes(log);

  ASSERT_GT(first.size(), 2u);
  EXPECT_NE(first.substr(0, 2), "\xFF\xFE");
  EXPECT_EQ(both.substr(0, first.size()), first);
  EXPECT_EQ(Mode(folder), 0700u);
  EXPECT_EQ(Mode(log), 0600u);

  std::vector<std::string> pids;
  for (const std::string& run : {first, both.substr(first.size())}) {
    const std::vector<std::string> lines = Lines(AsciiOfUtf16Le(run));
    ASSERT_GE(lines.size(), 4u);
    const std::string pid = Pid(lines.front());
    EXPECT_TRUE(qortest::MatchesShape(
        lines.front(), "[" + pid + "::" + std::string(qortest::kTimestampShape) +
                           "] Velantis Client Launcher Starting pid [" + pid + "] at " +
                           std::string(qortest::kTimeTextShape)))
        << lines.front();
    EXPECT_EQ(lines[1].substr(lines[1].size() - 32), " ===============================");
    EXPECT_EQ(lines[lines.size() - 2].substr(lines[lines.size() - 2].size() - 10), " Complete\r");
    for (const std::string& line : lines) EXPECT_EQ(Pid(line), pid) << line;
    pids.push_back(pid);
  }
  EXPECT_NE(pids[0], pids[1]);
}

TEST(LogEndToEnd, CompatEditionLogsUnderItsOwnName) {
  qortest::Sandbox box;
  qortest::RunLauncher(box, Edition::Compat32, {"-stopverboselogging"}, kNoXdg);
  const std::string text =
      AsciiOfUtf16Le(qortest::ReadFileBytes(box.home + "/.qorc-webcache/qorlauncherl.log"));
  EXPECT_NE(text.find("] Allowing third party libraries to be used with this launcher "
                      "instance.\r\n"),
            std::string::npos)
      << text;
}

TEST(LogEndToEnd, UpperCaseCopyLogsToTheLowerCaseName) {
  qortest::Sandbox box;
  const std::string copy = box.tmp + "/QORLAUNCHER";
  std::filesystem::copy_file(qortest::LauncherPath(Edition::Main64), copy);
  qortest::RunProgram(box, copy, {"-stopverboselogging"}, kNoXdg);
  EXPECT_FALSE(qortest::ReadFileBytes(box.home + "/.qorc-webcache/qorlauncher.log").empty());
}

TEST(LogEndToEnd, ConfigFolderThatCannotBeCreatedEndsWithTwo) {
  qortest::Sandbox box;
  std::vector<std::string> homes = {box.root + "/no-such-home"};
  if (geteuid() != 0) {
    chmod(box.home.c_str(), 0500);
    homes.push_back(box.home);
  }
  for (const std::string& home : homes) {
    qortest::EnvList env = kNoXdg;
    env.emplace_back("HOME", home);
    const auto result = qortest::RunLauncher(box, Edition::Main64, {"-stopverboselogging"}, env);
    EXPECT_EQ(result.exitCode, 2) << home;
    EXPECT_EQ(result.err,
              "\nUnable to create Config/Log directory " + home + "/.qorc-webcache/\n\n");
    EXPECT_EQ(result.out, "");
  }
}

TEST(LogEndToEnd, LinksAtTheLogAndTheMarkerAreNeverFollowed) {
  const struct {
    const char* link;    // in the configuration folder
    const char* target;  // in a folder outside; "victim" exists, "created" does not
    const char* switchName;
    const char* out;
    int exitCode;
    const char* errStart = "";
  } cases[] = {
      {"qorlauncher.log", "victim", "-stopverboselogging", "Logging already disabled\r\n", 0},
      {"qorlauncher.log", "created", "-stopverboselogging", "Logging already disabled\r\n", 0},
      {".qorlauncher-verbose", "victim", "-startverboselogging", "", 17,
       "Logging enabled attempt failed (17)\r\n"},
      {".qorlauncher-verbose", "created", "-startverboselogging", "", 17,
       "Logging enabled attempt failed (17)\r\n"},
      // The switch that removes the marker removes a link there, never what it names.
      {".qorlauncher-verbose", "victim", "-stopverboselogging", "Logging disabled\r\n", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.link) + " -> " + c.target + " " + c.switchName);
    qortest::Sandbox box;
    const std::string folder = box.home + "/.qorc-webcache/";
    const std::string outside = box.root + "/outside/";
    std::filesystem::create_directories(folder);
    std::filesystem::create_directories(outside);
    std::ofstream(outside + "victim") << "victim";
    std::filesystem::create_symlink(outside + c.target, folder + c.link);
    const auto result = qortest::RunLauncher(box, Edition::Main64, {c.switchName}, kNoXdg);
    EXPECT_EQ(result.out, c.out);
    EXPECT_TRUE(result.err.starts_with(c.errStart)) << result.err;
    EXPECT_EQ(result.exitCode, c.exitCode);
    EXPECT_EQ(qortest::ReadFileBytes(outside + "victim"), "victim");
    EXPECT_FALSE(std::filesystem::exists(outside + "created"));
  }
}

}  // namespace

TEST(LogEndToEnd, ALogThatIsNoRegularFileIsGivenUpAndSaidOnce) {
  const std::string log = "/.qorc-webcache/qorlauncher.log";
  const std::string notRegular =
      "not written: its name holds a link, a folder, a FIFO or a device, not a regular file; "
      "the run goes on without a log.\n";
  const std::string notMoved = "not written: it is full and cannot be moved aside to";
  const struct {
    const char* name;
    void (*plant)(const std::string& log);
    std::string reason;  // "" when the run writes its log as usual
  } cases[] = {
      {"a FIFO at the log", [](const std::string& l) { ASSERT_EQ(mkfifo(l.c_str(), 0600), 0); },
       notRegular},
      {"a folder at the log", [](const std::string& l) { std::filesystem::create_directory(l); },
       notRegular},
      // A full log is moved aside over whatever holds the previous log's name, never into it.
      {"a full log, a FIFO at the previous one",
       [](const std::string& l) {
         std::ofstream(l).close();
         std::filesystem::resize_file(l, 10 * 1024 * 1024 - 8);
         ASSERT_EQ(mkfifo((l + ".1").c_str(), 0600), 0);
       },
       ""},
      {"a full log, a folder at the previous one",
       [](const std::string& l) {
         std::ofstream(l).close();
         std::filesystem::resize_file(l, 10 * 1024 * 1024 - 8);
         std::filesystem::create_directory(l + ".1");
       },
       notMoved},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    qortest::Sandbox box;
    std::filesystem::create_directories(box.home + "/.qorc-webcache");
    const auto plain =
        qortest::RunLauncher(box, Edition::Main64, {"-action", "cachedversion"}, kNoXdg);
    std::filesystem::remove_all(box.home + log);
    c.plant(box.home + log);
    const auto result =
        qortest::RunLauncher(box, Edition::Main64, {"-action", "cachedversion"}, kNoXdg);
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.exitCode, plain.exitCode);
    EXPECT_EQ(result.out, plain.out);
    if (c.reason.empty()) {
      EXPECT_EQ(result.err, plain.err);
      EXPECT_TRUE(std::filesystem::is_regular_file(box.home + log + ".1"));
      EXPECT_GT(std::filesystem::file_size(box.home + log), 0u);
      continue;
    }
    const std::string said = "Log \"" + box.home + log + "\" " + c.reason;
    const size_t at = result.err.find(said);
    EXPECT_NE(at, std::string::npos) << result.err;
    if (at != std::string::npos) {
      EXPECT_EQ(result.err.find("Log \"", at + 1), std::string::npos) << result.err;
    }
  }
}
