// The installation: both editions and the scheme handler's desktop entry in a fresh prefix, the
// machine hive naming the installed launcher, and the desktop handing a qor12 link to it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/sandbox.h"
#include "tests/support/utf16_text.h"

namespace {

using qortest::ReadFileBytes;
using qortest::RunProgram;
using qortest::RunResult;

bool HasProgram(const std::string& path) { return access(path.c_str(), X_OK) == 0; }

class InstallationEndToEnd : public ::testing::Test {
 protected:
  InstallationEndToEnd() {
    installed =
        RunProgram(box, QOR_CMAKE_COMMAND, {"--install", QOR_BUILD_DIR, "--prefix", prefix});
  }

  // The sandbox's environment with the installed entry visible as a system one.
  qortest::EnvList DesktopEnv() const { return {{"XDG_DATA_DIRS", prefix + "/share"}}; }

  qortest::Sandbox box;
  const std::string prefix = box.root + "/prefix";
  RunResult installed;
};

TEST_F(InstallationEndToEnd, BothEditionsAndTheSchemeEntry) {
  ASSERT_EQ(installed.exitCode, 0) << installed.out << installed.err;
  for (const char* program :
       {"/bin/qorlauncher", "/bin/qorlauncherl", "/libexec/qorlauncher/qorlauncher-machine-hive"}) {
    EXPECT_TRUE(HasProgram(prefix + program)) << program;
  }
  const std::string entry = prefix + "/share/applications/qorlauncher.desktop";
  EXPECT_EQ(ReadFileBytes(entry),
            "[Desktop Entry]\nType=Application\nName=Velantis Client Launcher\nNoDisplay=true\n"
            "Exec=" +
                prefix +
                "/bin/qorlauncher %u\n"
                "MimeType=x-scheme-handler/qor12;x-scheme-handler/qorsr12;\n");
  if (!HasProgram("/usr/bin/desktop-file-validate")) {
    GTEST_SKIP() << "desktop-file-validate is not installed (desktop-file-utils)";
  }
  const RunResult valid = RunProgram(box, "/usr/bin/desktop-file-validate", {entry});
  EXPECT_EQ(valid.exitCode, 0) << valid.out << valid.err;
}

TEST_F(InstallationEndToEnd, MachineHiveNamesTheInstalledLauncher) {
  ASSERT_EQ(installed.exitCode, 0) << installed.err;
  const std::string other = "[HKEY_LOCAL_MACHINE\\Software\\Other]\n\"A\"=\"1\"\n";
  std::ofstream(box.registry + "/machine.reg") << "Windows Registry Editor Version 5.00\n\n"
                                               << other;
  const RunResult run = RunProgram(box, QOR_SOURCE_DIR "/scripts/install-machine-hive", {prefix});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  const std::string hive = ReadFileBytes(box.registry + "/machine.reg");
  const std::string command = "@=\"\\\"" + prefix + "/bin/qorlauncher\\\" \\\"%1\\\"\"\n";
  for (const char* scheme : {"qor12", "qorsr12"}) {
    EXPECT_NE(hive.find("[HKEY_LOCAL_MACHINE\\Software\\Classes\\" + std::string(scheme) +
                        "\\shell\\open\\command]\n" + command),
              std::string::npos)
        << hive;
  }
  EXPECT_NE(hive.find(other), std::string::npos) << hive;

  // A shortcut made by either edition runs the installed launcher.
  const std::string destination = box.home + "/s";
  const RunResult made = RunProgram(box, prefix + "/bin/qorlauncherl",
                                    {"-action", "createshortcut", "-url", "https://h/",
                                     "-profileid", "P", "-destination", destination});
  EXPECT_EQ(made.exitCode, 0) << made.err;
  EXPECT_NE(ReadFileBytes(destination + ".desktop").find("Exec=\"" + prefix + "/bin/qorlauncher\""),
            std::string::npos);
}

TEST_F(InstallationEndToEnd, DesktopHandsQor12LinksToTheLauncher) {
  ASSERT_EQ(installed.exitCode, 0) << installed.err;
  for (const char* tool : {"/usr/bin/xdg-mime", "/usr/bin/gio"}) {
    if (!HasProgram(tool)) GTEST_SKIP() << tool << " is not installed (xdg-utils, libglib2.0-bin)";
  }
  const RunResult set = RunProgram(
      box, "/usr/bin/xdg-mime",
      {"default", "qorlauncher.desktop", "x-scheme-handler/qor12", "x-scheme-handler/qorsr12"},
      DesktopEnv());
  EXPECT_EQ(set.exitCode, 0) << set.err;
  for (const char* type : {"x-scheme-handler/qor12", "x-scheme-handler/qorsr12"}) {
    const RunResult query =
        RunProgram(box, "/usr/bin/xdg-mime", {"query", "default", type}, DesktopEnv());
    EXPECT_EQ(query.out, "qorlauncher.desktop\n") << type << query.err;
  }

  const std::string link = "qor12://127.0.0.1:9/verify?protocol=S";
  const RunResult opened = RunProgram(box, "/usr/bin/gio", {"open", link}, DesktopEnv());
  EXPECT_EQ(opened.exitCode, 0) << opened.err;
  // gio does not wait: the launcher's log shows the link and the run's end.
  const std::string logFile = box.home + "/.qorc-webcache/qorlauncher.log";
  std::string log;
  for (int i = 0; i < 1000 && log.find("Complete") == std::string::npos; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    log = qortest::AsciiOfUtf16Le(ReadFileBytes(logFile));
  }
  EXPECT_NE(log.find(prefix + "/bin/qorlauncher"), std::string::npos) << log;
  EXPECT_NE(log.find("Launch this: " + link), std::string::npos) << log;
  EXPECT_NE(log.find("Complete"), std::string::npos) << log;
  EXPECT_EQ(log.find("Failed to initialize"), std::string::npos) << log;
  // The log's end does not tell the exit status: the same link run directly ends with 0.
  EXPECT_EQ(RunProgram(box, prefix + "/bin/qorlauncher", {link}).exitCode, 0);
}

}  // namespace
