// Special folders and %NAME% expansion against a controlled environment.
#include "platform/known_folders.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/environment.h"
#include "platform/problem_reports.h"
#include "tests/support/sandbox.h"
#include "tests/support/scoped_env.h"

namespace {

using platform::KnownFolder;
using platform::KnownFolderId;

// Each test gets a fresh sandbox and an environment in which HOME names its home and every
// variable that could override a folder is unset, so only what a test sets itself counts.
class KnownFoldersTest : public testing::Test {
 protected:
  void SetUp() override {
    // HOME ends in "/", yet DefaultsFollowTheProfile expects Profile to equal box.home, so the
    // trailing separator must be dropped.
    env.Set("HOME", box.home + "/")
        .Unset("XDG_CONFIG_HOME")
        .Unset("XDG_DATA_HOME")
        .Unset("TMPDIR")
        .Unset("USERPROFILE")
        .Unset("TEMP")
        .Unset("TMP")
        .Unset("APPDATA")
        .Unset("LOCALAPPDATA")
        .Unset("ProgramFiles");
  }

  // Widens byte by byte, which is right only for ASCII paths.
  std::wstring W(const std::string& text) { return std::wstring(text.begin(), text.end()); }

  // Members are built in declaration order and destroyed in reverse, so env is torn down before
  // box.
  qortest::Sandbox box;
  qortest::ScopedEnv env;
};

TEST_F(KnownFoldersTest, DefaultsFollowTheProfile) {
  const std::wstring home = W(box.home);
  EXPECT_EQ(KnownFolder(KnownFolderId::Profile), home);
  EXPECT_EQ(KnownFolder(KnownFolderId::AppData), home + L"/.config");
  EXPECT_EQ(KnownFolder(KnownFolderId::LocalAppData), home + L"/.local/share");
  EXPECT_EQ(KnownFolder(KnownFolderId::Desktop), home + L"/Desktop");
  EXPECT_EQ(KnownFolder(KnownFolderId::Temp), L"/tmp");
  EXPECT_EQ(KnownFolder(KnownFolderId::ProgramFiles), L"/opt");
  // The expected System folder is the x86-64 multiarch library folder.
  EXPECT_EQ(KnownFolder(KnownFolderId::System), L"/usr/lib/x86_64-linux-gnu");
  EXPECT_EQ(KnownFolder(KnownFolderId::OsFolder), L"/usr");
}

TEST_F(KnownFoldersTest, VariablesWinAndRelativeOnesCountAsUnset) {
  // The "//" after box.config is expected to be trimmed away.
  env.Set("XDG_CONFIG_HOME", box.config + "//")
      .Set("XDG_DATA_HOME", box.data)
      .Set("TMPDIR", box.tmp);
  EXPECT_EQ(KnownFolder(KnownFolderId::AppData), W(box.config));
  EXPECT_EQ(KnownFolder(KnownFolderId::LocalAppData), W(box.data));
  EXPECT_EQ(KnownFolder(KnownFolderId::Temp), W(box.tmp));

  // Relative values are ignored, and the defaults return as if the variables were unset.
  env.Set("XDG_CONFIG_HOME", "relative/config").Set("TMPDIR", "tmp");
  EXPECT_EQ(KnownFolder(KnownFolderId::AppData), W(box.home) + L"/.config");
  EXPECT_EQ(KnownFolder(KnownFolderId::Temp), L"/tmp");
}

// XDG_CONFIG_HOME points at box.config, so the user-dirs.dirs written there is the one read.
TEST_F(KnownFoldersTest, UserFoldersComeFromUserDirs) {
  env.Set("XDG_CONFIG_HOME", box.config);
  const struct {
    std::string file;
    std::wstring desktop;
  } cases[] = {
      {"# comment\nXDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n", W(box.home) + L"/Schreibtisch"},
      {"XDG_DESKTOP_DIR=\"/srv/desk/\"\nXDG_MUSIC_DIR=\"$HOME/Music\"\n", L"/srv/desk"},
      {"XDG_DESKTOP_DIR=\"$HOME/a\"\nXDG_DESKTOP_DIR=\"$HOME/b\"\n", W(box.home) + L"/b"},
      {"XDG_DESKTOP_DIR=\"$HOMEX/a\"\n", W(box.home) + L"/Desktop"},
      {"XDG_DESKTOP_DIR=\"relative\"\n", W(box.home) + L"/Desktop"},
  };
  for (const auto& c : cases) {
    // The ofstream truncates, so each case sees only its own text.
    std::ofstream(box.config + "/user-dirs.dirs") << c.file;
    EXPECT_EQ(KnownFolder(KnownFolderId::Desktop), c.desktop) << c.file;
  }
  // The other user folders read their own lines, else their defaults.
  std::ofstream(box.config + "/user-dirs.dirs")
      << "XDG_DOCUMENTS_DIR=\"$HOME/Papers\"\nXDG_PUBLICSHARE_DIR=\"/srv/share\"\n";
  EXPECT_EQ(KnownFolder(KnownFolderId::Documents), W(box.home) + L"/Papers");
  EXPECT_EQ(KnownFolder(KnownFolderId::PublicShare), L"/srv/share");
  // Download and Videos have no line in the file, so they keep home + "/Downloads" and home +
  // "/Videos".
  EXPECT_EQ(KnownFolder(KnownFolderId::Download), W(box.home) + L"/Downloads");
  EXPECT_EQ(KnownFolder(KnownFolderId::Videos), W(box.home) + L"/Videos");
}

// A user-dirs.dirs that could hang the start (a FIFO), never end (a device) or fill memory (a
// huge file) is not read: the defaults hold, and the log hears why once.
TEST_F(KnownFoldersTest, UnusableUserDirsGiveTheDefaultsAndOneReport) {
  env.Set("XDG_CONFIG_HOME", box.config);
  const std::string file = box.config + "/user-dirs.dirs";
  const std::string desktopLine = "XDG_DESKTOP_DIR=\"$HOME/Elsewhere\"\n";
  const struct {
    const char* name;
    std::function<void()> make;
    std::string why;
  } cases[] = {
      {"FIFO", [&] { ASSERT_EQ(mkfifo(file.c_str(), 0600), 0); },
       "not a regular file, or not readable"},
      {"link to /dev/zero", [&] { std::filesystem::create_symlink("/dev/zero", file); },
       "not a regular file, or not readable"},
      {"folder", [&] { std::filesystem::create_directory(file); },
       "not a regular file, or not readable"},
      {"over 64 KiB", [&] { std::ofstream(file) << desktopLine << std::string(65536, '#'); },
       "larger than 65536 bytes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // This clears whatever the previous case made (FIFO, link, folder or file) before the next is
    // made at the same name.
    std::filesystem::remove_all(file);
    KnownFolder(KnownFolderId::Desktop);  // the earlier reason no longer holds
    c.make();
    std::vector<std::wstring> reports;
    // The reporter is installed only after the reset lookup, so it collects just the reports from
    // the two lookups below; one report for two lookups shows the reason is given once.
    platform::SetProblemReporter([&](const std::wstring& report) { reports.push_back(report); });
    EXPECT_EQ(KnownFolder(KnownFolderId::Desktop), W(box.home) + L"/Desktop");
    EXPECT_EQ(KnownFolder(KnownFolderId::Music), W(box.home) + L"/Music");
    // The lambda holds a reference to this iteration's vector, so it is removed before the vector
    // goes out of scope.
    platform::SetProblemReporter(nullptr);
    EXPECT_EQ(reports,
              std::vector<std::wstring>{L"User folders file " + W(file) + L" is not read (" +
                                        W(c.why) + L"); the default folders are used."});
  }
  // At the bound the file is still read.
  std::filesystem::remove_all(file);
  // desktopLine plus 65536 - desktopLine.size() filler bytes is exactly 65536 bytes, one line
  // short of the oversized case, so the Desktop line is honoured.
  std::ofstream(file) << desktopLine << std::string(65536 - desktopLine.size(), '#');
  EXPECT_EQ(KnownFolder(KnownFolderId::Desktop), W(box.home) + L"/Elsewhere");
}

TEST_F(KnownFoldersTest, ExpandsVariablesAndFolderFallbacks) {
  // The cases show that names match regardless of case in either direction, that an empty or
  // unknown variable stays as written, that USERPROFILE, TEMP, TMP, APPDATA, LOCALAPPDATA and
  // ProgramFiles fall back to the known folders when unset, and that "%%" and a name with "=" are
  // left alone.
  env.Set("QOR_T_VALUE", "v")
      .Set("qor_t_lower", "low")
      .Set("QOR_T_EMPTY", "")
      .Set("TMPDIR", box.tmp);
  const std::wstring home = W(box.home);
  const struct {
    std::wstring text;
    std::wstring expanded;
  } cases[] = {
      {L"a%QOR_T_VALUE%b", L"avb"},
      {L"%qor_t_value%", L"v"},
      {L"%QOR_T_LOWER%", L"low"},
      {L"%QOR_T_EMPTY%", L"%QOR_T_EMPTY%"},
      {L"%QOR_T_UNKNOWN%x%QOR_T_VALUE%", L"%QOR_T_UNKNOWN%xv"},
      {L"%USERPROFILE%\\.x", home + L"\\.x"},
      {L"%userprofile%", home},
      {L"%TEMP%|%TMP%", W(box.tmp) + L"|" + W(box.tmp)},
      {L"%APPDATA%", home + L"/.config"},
      {L"%LOCALAPPDATA%", home + L"/.local/share"},
      {L"%ProgramFiles%", L"/opt"},
      {L"100%% and 50%", L"100%% and 50%"},
      {L"%A=B%", L"%A=B%"},
      {L"", L""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(platform::ExpandEnvironmentText(c.text), c.expanded) << c.text;
  }
}

// A 600-character value shows expansion has no fixed buffer. A set USERPROFILE beats the profile
// folder, and once it is unset the fallback appears in the text while GetEnv shows the variable
// was never written.
TEST_F(KnownFoldersTest, ExpansionHasNoLengthLimitAndLeavesTheEnvironment) {
  const std::string long_value(600, 'x');
  env.Set("QOR_T_LONG", long_value).Set("USERPROFILE", "/profile/set");
  EXPECT_EQ(platform::ExpandEnvironmentText(L"%QOR_T_LONG%!"), std::wstring(600, L'x') + L"!");
  EXPECT_EQ(platform::ExpandEnvironmentText(L"%USERPROFILE%"), L"/profile/set");
  env.Unset("USERPROFILE");
  EXPECT_EQ(platform::ExpandEnvironmentText(L"%USERPROFILE%"), W(box.home));
  EXPECT_FALSE(platform::GetEnv("USERPROFILE").has_value());
}

}  // namespace
