// The built launchers creating desktop shortcuts in a sandbox: the registered launcher found in
// either hive, the entry as a desktop reads it, the console prompts and the refusals.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <fstream>
#include <string>
#include <vector>

#include "tests/session/desktop_tools.h"
#include "tests/session/shortcut_fixtures.h"
#include "tests/support/sandbox.h"
#include "tests/support/utf16_text.h"

namespace {

using qortest::Edition;
using qortest::ReadFileBytes;

const std::string kUrl = "https://127.0.0.1:9/";

unsigned ModeOf(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 ? (info.st_mode & 07777) : 0;
}

std::string Golden() {
  std::string text = ReadFileBytes(QOR_SOURCE_DIR "/tests/fixtures/shortcut/my_profile.desktop");
  for (size_t at; (at = text.find("@PROBE@")) != std::string::npos;) {
    text.replace(at, 7, QOR_PROCESS_PROBE);
  }
  return text;
}

class ShortcutEndToEnd : public ::testing::Test {
 protected:
  ShortcutEndToEnd() {
    mkdir(desktop.c_str(), 0700);
    RegisterInUserHive(QOR_PROCESS_PROBE);
  }

  void RegisterInUserHive(const std::string& program) const {
    std::ofstream(box.registry + "/user.reg")
        << qortest::Qor12CommandHive("HKEY_CURRENT_USER", qortest::QuotedCommand(program));
  }

  // Every log file the runs wrote, as ASCII.
  std::string Logs() const {
    std::string all;
    for (const std::string& path : box.ListAll()) {
      if (path.ends_with(".log"))
        all += qortest::AsciiOfUtf16Le(ReadFileBytes(box.root + "/" + path));
    }
    return all;
  }

  qortest::RunResult Create(const std::vector<std::string>& options,
                            Edition edition = Edition::Main64,
                            const qortest::EnvList& env = {}) const {
    std::vector<std::string> args{"-action", "createshortcut"};
    args.insert(args.end(), options.begin(), options.end());
    return qortest::RunLauncher(box, edition, args, env);
  }

  qortest::Sandbox box;
  const std::string desktop = box.home + "/Desktop";
};

TEST_F(ShortcutEndToEnd, EntryRunsTheRegisteredLauncherWithSeparateArguments) {
  const std::string entry = desktop + "/My Profile.desktop";
  const qortest::RunResult run =
      Create({"-url", kUrl, "-profileid", "P", "-keyauth", "KEY-A", "-commandmacro", "a=b c",
              "-reuseid", "r1", "-destination", desktop + "/My Profile"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(ReadFileBytes(entry), Golden());
  EXPECT_EQ(ModeOf(entry), 0700u);
  const std::string logs = Logs();
  EXPECT_NE(logs.find("-keyauth ********************"), std::string::npos) << logs;
  EXPECT_EQ(logs.find("KEY-A"), std::string::npos);

  const std::string missing = qortest::MissingDesktopTools();
  if (!missing.empty()) GTEST_SKIP() << missing;
  const qortest::RunResult valid = qortest::ValidateEntry(box, entry);
  EXPECT_EQ(valid.exitCode, 0) << valid.out << valid.err;
  EXPECT_EQ(
      qortest::LaunchEntry(box, entry),
      (std::vector<std::string>{"-action", "launch", "-url", kUrl, "-profileid", "P", "-keyauth",
                                "KEY-A", "-commandmacro", "a=b c", "-reuseid", "r1"}));
}

TEST_F(ShortcutEndToEnd, DebugVerboseLogsTheKey) {
  const qortest::RunResult run = Create({"-dv", "-url", kUrl, "-profileid", "P", "-keyauth",
                                         "KEY-A", "-destination", desktop + "/k"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(Logs().find("-keyauth KEY-A"), std::string::npos);
}

TEST_F(ShortcutEndToEnd, PromptsAtATerminal) {
  const std::string path = desktop + "/Asked";
  const qortest::RunResult run =
      qortest::RunLauncherDialogue(box, Edition::Main64, {"-action", "createshortcut"},
                                   {{"Please enter ProfileId: ", false, "P\n"},
                                    {"Please enter full path to Shortcut: ", false, path + "\n"},
                                    {"Please enter Server URL: ", false, " " + kUrl + " \n"}});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  const std::string entry = ReadFileBytes(path + ".desktop");
  EXPECT_NE(entry.find("\"-url\" \"" + kUrl + "\" \"-profileid\" \"P\"\n"), std::string::npos)
      << entry;
}

struct Row {
  const char* name;
  std::vector<std::string> options;
  int exitCode;
  std::string err;
};

TEST_F(ShortcutEndToEnd, RefusalsAndFailuresWriteNothing) {
  mkdir((desktop + "/taken.desktop").c_str(), 0700);
  const std::string failed = "\r\n\n\nFailed to create shortcut at ";
  const Row rows[] = {
      {"relative",
       {"-url", kUrl, "-profileid", "P", "-destination", "Desktop/x"},
       161,
       "The Shortcut location must be a full path (not a relative path).\n"},
      {"a folder, which would give a hidden entry without a name",
       {"-url", kUrl, "-profileid", "P", "-destination", desktop + "/"},
       161,
       "The Shortcut location names a folder, not a file: add the shortcut's name after the "
       "last \"/\".\n"},
      {"question mark",
       {"-url", kUrl, "-profileid", "P", "-destination", desktop + "/x?"},
       161,
       "The Shortcut location provided cannot be converted to proper file path because it "
       "contains invalid ? * \" | < > characters.\n"},
      {"missing folder",
       {"-url", kUrl, "-profileid", "P", "-destination", desktop + "/none/x"},
       2,
       "Last Error = 0x3, \"The system cannot find the path specified." + std::string("\"") +
           failed + desktop + "/none/x.desktop.\n"},
      {"folder in the way",
       {"-url", kUrl, "-profileid", "P", "-destination", desktop + "/taken"},
       2,
       "Last Error = 0x5, \"Access is denied.\"" + failed + desktop + "/taken.desktop.\n"},
      // Standard output is a pipe and there is no terminal: the prompt goes to standard error.
      {"no profile id, nothing typed",
       {"-url", kUrl, "-destination", desktop + "/x"},
       3,
       "Please enter ProfileId: Missing profileid cannot create shortcut.\n"},
      {"no scheme",
       {"-url", "127.0.0.1", "-profileid", "P", "-destination", desktop + "/x"},
       3,
       "Server URL is missing http:// or https:// protocol.\n"},
  };
  for (const Row& row : rows) {
    const qortest::RunResult run = Create(row.options);
    EXPECT_EQ(run.exitCode, row.exitCode) << row.name;
    EXPECT_EQ(run.err, row.err) << row.name;
  }
  for (const std::string& path : box.ListAll()) {
    EXPECT_FALSE(path.starts_with("home/Desktop/") && path != "home/Desktop/taken.desktop") << path;
  }
}

// Control characters have no escape in Exec: such a command is refused, as running another one
// would be wrong; in the name they are shown escaped. Every entry written validates.
TEST_F(ShortcutEndToEnd, ControlCharactersAreShownInTheNameAndRefusedInTheCommand) {
  const std::string missing = qortest::MissingDesktopTools();
  if (!missing.empty()) GTEST_SKIP() << missing;
  const std::string refused =
      " holds a control character, which a desktop entry cannot carry: cannot create shortcut.\n";
  const struct {
    const char* name;
    std::string file;  // below the desktop folder, without ".desktop"
    std::vector<std::string> options;
    int exitCode;
    std::string err;
    std::string nameLine;  // the entry's Name line when written
  } cases[] = {
      {"ESC in the name", "a\x1b[31mb", {}, 0, "", "Name=a\\\\x1B[31mb"},
      {"BEL and DEL in the name", "b\x07\x7f", {}, 0, "", "Name=b\\\\x07\\\\x7F"},
      {"tab in an argument", "t", {"-commandmacro", "a=\tb"}, 0, "", "Name=t"},
      {"ESC in an argument",
       "c",
       {"-commandmacro", "a=\x1b"},
       3,
       "The argument after -commandmacro" + refused,
       ""},
      {"BEL in the profile id",
       "d",
       {"-profileid", "P\x07"},
       3,
       "The argument after -profileid" + refused,
       ""},
      // A key is refused by the command line's own check before any entry is made.
      {"DEL in the key",
       "e",
       {"-keyauth", "K\x7f"},
       87,
       "Failed to initialize launch parameters.\nArguments incorrect: ERROR_KEYAUTH_INVALID\nThe "
       "-keyauth value holds a control character other than TAB, or bytes that are not UTF-8.\n" +
           ReadFileBytes(std::string(QOR_SOURCE_DIR) + "/tests/fixtures/usage/qorlauncher.txt"),
       ""},
  };
  for (const auto& c : cases) {
    const std::string entry = desktop + "/" + c.file + ".desktop";
    std::vector<std::string> options{"-url", kUrl, "-destination", desktop + "/" + c.file};
    if (c.options.empty() || c.options[0] != "-profileid") {
      options.insert(options.end(), {"-profileid", "P"});
    }
    options.insert(options.end(), c.options.begin(), c.options.end());
    const qortest::RunResult run = Create(options);
    EXPECT_EQ(run.exitCode, c.exitCode) << c.name;
    EXPECT_EQ(run.err, c.err) << c.name;
    if (c.exitCode != 0) {
      EXPECT_EQ(ModeOf(entry), 0u) << c.name;
      continue;
    }
    const qortest::RunResult valid = qortest::ValidateEntry(box, entry);
    EXPECT_EQ(valid.exitCode, 0) << c.name << valid.out << valid.err;
    EXPECT_NE(ReadFileBytes(entry).find("\n" + c.nameLine + "\n"), std::string::npos) << c.name;
  }
}

TEST_F(ShortcutEndToEnd, AFailedWriteKeepsTheOldEntry) {
  const std::string entry = desktop + "/x.desktop";
  const struct {
    const char* name;
    std::string faults;  // QOR_TEST_FILE_FAULTS
    bool sizeLimit;      // writes past 128 bytes fail as on a full disk
    const char* err;
  } cases[] = {
      {"rename refused", "replace:5:" + entry, false, "Last Error = 0x5, "},
      {"write cut off", "write:112:" + entry, false, "Last Error = 0x70, "},
      {"file size limit", "", true, "Last Error = 0x70, "},
  };
  for (const auto& c : cases) {
    std::ofstream(entry, std::ios::trunc) << "old";
    chmod(entry.c_str(), 0644);
    // The launcher inherits the limit and the ignored SIGXFSZ, so its write fails with EFBIG.
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    const rlimit small{128, saved.rlim_max};
    const auto oldHandler = signal(SIGXFSZ, c.sizeLimit ? SIG_IGN : SIG_DFL);
    if (c.sizeLimit) {
      ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    }
    const qortest::RunResult run =
        Create({"-url", kUrl, "-profileid", "P", "-destination", desktop + "/x"}, Edition::Main64,
               {{"QOR_TEST_FILE_FAULTS", c.faults}});
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(run.exitCode, 2) << c.name << run.err;
    EXPECT_TRUE(run.err.starts_with(c.err)) << c.name << run.err;
    EXPECT_EQ(ReadFileBytes(entry), "old") << c.name;
    EXPECT_EQ(ModeOf(entry), 0644u) << c.name;
    std::vector<std::string> inDesktop;
    for (const std::string& path : box.ListAll()) {
      if (path.starts_with("home/Desktop/")) inDesktop.push_back(path);
    }
    EXPECT_EQ(inDesktop, std::vector<std::string>{"home/Desktop/x.desktop"}) << c.name;
  }
}

TEST_F(ShortcutEndToEnd, NoRegisteredLauncher) {
  std::remove((box.registry + "/user.reg").c_str());
  const qortest::RunResult run =
      Create({"-url", kUrl, "-profileid", "P", "-destination", desktop + "/x"});
  EXPECT_EQ(run.exitCode, 87);
  EXPECT_EQ(ReadFileBytes(desktop + "/x.desktop"), "");
  EXPECT_NE(Logs().find("Unable to locate base Launcher application path - unable to open "
                        "registry."),
            std::string::npos);
}

TEST_F(ShortcutEndToEnd, LinkHasNoDestination) {
  const qortest::RunResult run =
      qortest::RunLauncher(box, Edition::Main64, {"qor12://h/shortcut?profileid=p"});
  EXPECT_EQ(run.exitCode, 3);
  EXPECT_NE(Logs().find("Missing shortcut destination cannot create shortcut."), std::string::npos);
}

TEST_F(ShortcutEndToEnd, SecondEditionFindsTheMachineKey) {
  std::remove((box.registry + "/user.reg").c_str());
  std::ofstream(box.registry + "/machine.reg") << qortest::Qor12CommandHive(
      "HKEY_LOCAL_MACHINE", qortest::QuotedCommand("/opt/q/qorlauncher"));
  const qortest::RunResult run =
      Create({"-url", kUrl, "-profileid", "P", "-destination", desktop + "/x"}, Edition::Compat32);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(ReadFileBytes(desktop + "/x.desktop").find("Exec=\"/opt/q/qorlauncher\" "),
            std::string::npos);
}

}  // namespace
