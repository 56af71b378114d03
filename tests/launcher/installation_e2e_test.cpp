// The installation: a packager's staged install (every file in its folder, the desktop entry and
// the icon theme, nothing written into the prefix by a run), the machine hive naming the
// installed launcher, and the desktop handing a qor12 link to it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/support/sandbox.h"
#include "tests/support/staged_install.h"
#include "tests/support/utf16_text.h"

namespace {

using qortest::ReadFileBytes;
using qortest::RunProgram;
using qortest::RunResult;

bool HasProgram(const std::string& path) { return access(path.c_str(), X_OK) == 0; }

// Every file below `folder`, relative to it, sorted.
std::vector<std::string> FilesBelow(const std::string& folder) {
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    if (!entry.is_directory()) files.push_back(entry.path().lexically_relative(folder).string());
  }
  std::sort(files.begin(), files.end());
  return files;
}

// The width and height in a PNG's header; zeros when the bytes are no PNG.
std::pair<uint32_t, uint32_t> PngSize(const std::string& bytes) {
  if (bytes.size() < 24 || bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0 ||
      bytes.compare(12, 4, "IHDR") != 0) {
    return {0, 0};
  }
  const auto number = [&bytes](size_t at) {
    uint32_t n = 0;
    for (size_t i = 0; i < 4; ++i) n = (n << 8) | static_cast<unsigned char>(bytes[at + i]);
    return n;
  };
  return {number(16), number(20)};
}

class StagedInstallation : public ::testing::Test {
 protected:
  qortest::Sandbox box;
  const std::string stage = box.root + "/stage";
  const std::string prefix = qortest::kStagedPrefix;
  const qortest::RunResult installed = qortest::StageInstall(box, stage);
};

TEST_F(StagedInstallation, EveryFileInItsFolder) {
  ASSERT_EQ(installed.exitCode, 0) << installed.out << installed.err;
  const int sizes[] = {16, 32, 48, 64, 128, 256};
  std::vector<std::string> expected = {
      "bin/qorlauncher",
      "bin/qorlauncherl",
      std::string(QOR_INSTALL_LIBDIR) + "/qorlauncher/qorlauncher-gtk.so",
      "libexec/qorlauncher/qorlauncher-machine-hive",
      "share/applications/qorlauncher.desktop",
  };
  for (const int size : sizes) {
    const std::string n = std::to_string(size);
    expected.push_back("share/icons/hicolor/" + n + "x" + n + "/apps/qorlauncher.png");
  }
  for (std::string& file : expected) file = prefix.substr(1) + "/" + file;
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(FilesBelow(stage), expected);

  const std::string root = stage + prefix;
  for (const int size : sizes) {
    const std::string n = std::to_string(size);
    const auto [width, height] = PngSize(
        ReadFileBytes(root + "/share/icons/hicolor/" + n + "x" + n + "/apps/qorlauncher.png"));
    EXPECT_EQ(width, static_cast<uint32_t>(size));
    EXPECT_EQ(height, static_cast<uint32_t>(size));
  }
  const std::string entry = root + "/share/applications/qorlauncher.desktop";
  EXPECT_EQ(ReadFileBytes(entry),
            "[Desktop Entry]\nType=Application\nName=Velantis Client Launcher\nNoDisplay=true\n"
            "Exec=" +
                prefix +
                "/bin/qorlauncher %u\nIcon=qorlauncher\n"
                "MimeType=x-scheme-handler/qor12;x-scheme-handler/qorsr12;\n");
  if (!HasProgram("/usr/bin/desktop-file-validate")) {
    GTEST_SKIP() << "desktop-file-validate is not installed (desktop-file-utils)";
  }
  const RunResult valid = RunProgram(box, "/usr/bin/desktop-file-validate", {entry});
  EXPECT_EQ(valid.exitCode, 0) << valid.out << valid.err;
  EXPECT_EQ(valid.out + valid.err, "");
}

// The prefix belongs to the administrator: a run that ends before its log has a place, or
// because its configuration folder cannot be made, writes nothing there.
TEST_F(StagedInstallation, RunsWriteNothingIntoThePrefix) {
  ASSERT_EQ(installed.exitCode, 0) << installed.err;
  const std::vector<std::string> before = FilesBelow(stage);
  const std::string launcher = stage + prefix + "/bin/qorlauncher";
  const std::string home = box.root + "/no-such-home";
  const RunResult refused =
      RunProgram(box, launcher, {"-stopverboselogging"}, {{"HOME", home}, {"XDG_CONFIG_HOME", ""}});
  EXPECT_EQ(refused.exitCode, 2);
  EXPECT_EQ(refused.err,
            "\nUnable to create Config/Log directory " + home + "/.qorc-webcache/\n\n");
  EXPECT_EQ(RunProgram(box, launcher, {"-version"}).exitCode, 0);
  EXPECT_EQ(RunProgram(box, launcher, {}).exitCode, 1);
  EXPECT_EQ(FilesBelow(stage), before);
}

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

unsigned Mode(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 010000;
}

TEST_F(InstallationEndToEnd, MachineHiveNamesTheInstalledLauncher) {
  ASSERT_EQ(installed.exitCode, 0) << installed.err;
  // The hive's folder and its parent are missing; every user must be able to read what is made,
  // whatever the administrator's umask.
  const std::string etc = box.root + "/etc";
  const std::string folder = etc + "/qorlauncher";
  const std::string hiveFile = folder + "/machine.reg";
  const qortest::EnvList env = {{"QOR_TEST_REGISTRY_DIR", folder}};
  const std::string tool = QOR_SOURCE_DIR "/scripts/install-machine-hive";
  const mode_t umaskBefore = umask(077);
  const RunResult made = RunProgram(box, tool, {prefix}, env);
  umask(umaskBefore);
  EXPECT_EQ(made.exitCode, 0) << made.err;
  EXPECT_EQ(Mode(etc), 0755u);
  EXPECT_EQ(Mode(folder), 0755u);
  EXPECT_EQ(Mode(hiveFile), 0644u);

  // The administrator's own keys and comments stay when an older command is replaced.
  const std::string commented =
      "; site settings, kept by hand\n"
      "[HKEY_LOCAL_MACHINE\\Software\\Other]\n"
      "; why A is 1\n"
      "\"A\"=\"1\"\n";
  std::ofstream(hiveFile)
      << "Windows Registry Editor Version 5.00\n\n"
      << commented
      << "[HKEY_LOCAL_MACHINE\\Software\\Classes\\qor12\\shell\\open\\command]\n"
         "@=\"\\\"/opt/old/qorlauncher\\\" \\\"%1\\\"\"\n";
  const RunResult run = RunProgram(box, tool, {prefix}, env);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  const std::string hive = ReadFileBytes(hiveFile);
  const std::string command = "@=\"\\\"" + prefix + "/bin/qorlauncher\\\" \\\"%1\\\"\"\n";
  for (const char* scheme : {"qor12", "qorsr12"}) {
    EXPECT_NE(hive.find("[HKEY_LOCAL_MACHINE\\Software\\Classes\\" + std::string(scheme) +
                        "\\shell\\open\\command]\n" + command),
              std::string::npos)
        << hive;
  }
  EXPECT_NE(hive.find(commented), std::string::npos) << hive;
  EXPECT_EQ(hive.find("/opt/old"), std::string::npos) << hive;

  // A shortcut made by either edition runs the installed launcher.
  const std::string destination = box.home + "/s";
  const RunResult shortcut = RunProgram(box, prefix + "/bin/qorlauncherl",
                                        {"-action", "createshortcut", "-url", "https://h/",
                                         "-profileid", "P", "-destination", destination},
                                        env);
  EXPECT_EQ(shortcut.exitCode, 0) << shortcut.err;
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
