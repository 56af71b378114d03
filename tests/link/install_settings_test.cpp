// Launcher settings from the machine hive: the key's choice, numbers, the secure-launch mode,
// the storage folders and the runtimes folder.
#include "link/install_settings.h"

#include <gtest/gtest.h>

#include "context/launcher_context.h"
#include "foundation/environment_helpers.h"
#include "tests/support/registry_sandbox.h"

#if defined(QOR_TEST_HOOKS)
namespace {

constexpr const char* kHeader = "Windows Registry Editor Version 5.00\n";
constexpr const char* kLauncherKey = "[HKEY_LOCAL_MACHINE\\Software\\Halcyra\\QOR\\QOR Launcher]\n";

class InstallSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    hives.env.Set("HOME", hives.sandbox.home).Unset("USERPROFILE").Unset("ProgramFiles");
    home = CWString(hives.sandbox.home);
  }

  // A hive holding `values` in the current launcher key.
  void Settings(const std::string& values) {
    hives.WriteMachine(kHeader + (kLauncherKey + values));
  }

  qortest::RegistrySandbox hives;
  CWString home;
};

TEST_F(InstallSettingsTest, LauncherKeyChoice) {
  const struct {
    const char* hive;
    std::uint32_t value;
  } cases[] = {
      {"[HKEY_LOCAL_MACHINE\\Software\\Halcyra\\QOR\\QOR Launcher]\n\"DisableLogging\"=dword:5\n"
       "[HKEY_LOCAL_MACHINE\\Software\\WOW6432Node\\Quillon\\QOR "
       "Launcher]\n\"DisableLogging\"=dword:6\n",
       5},
      {"[HKEY_LOCAL_MACHINE\\Software\\Halcyra\\QOR]\n"
       "[HKEY_LOCAL_MACHINE\\Software\\WOW6432Node\\Quillon\\QOR "
       "Launcher]\n\"DisableLogging\"=dword:6\n",
       99},
      {"[HKEY_LOCAL_MACHINE\\Software\\WOW6432Node\\Quillon\\QOR "
       "Launcher]\n\"DisableLogging\"=dword:6\n",
       6},
      {"[HKEY_LOCAL_MACHINE\\Software\\Quillon\\QOR Launcher]\n\"DisableLogging\"=dword:7\n", 99},
      {"[HKEY_LOCAL_MACHINE\\Software\\WOW6432Node\\Halcyra\\QOR\\QOR "
       "Launcher]\n\"DisableLogging\"=dword:8\n",
       99},
      {"", 99},
  };
  for (const auto& c : cases) {
    hives.WriteMachine(std::string(kHeader) + c.hive);
    EXPECT_EQ(ReadLauncherDword("DisableLogging", 99), c.value) << c.hive;
  }
}

TEST_F(InstallSettingsTest, DwordReadings) {
  Settings(
      "\"Dword\"=dword:0000000a\n\"Text10\"=\"10\"\n\"TextZz\"=\"zz\"\n\"TextMinus\"=\"-1\"\n"
      "\"Expand\"=hex(2):31,00,00,00\n\"Qword\"=hex(b):01,00,00,00,00,00,00,00\n"
      "\"Short\"=hex(4):01\n\"Please provide username.\"=dword:00000003\n");
  const struct {
    const char* name;
    std::uint32_t value;
  } cases[] = {
      {"Dword", 10},  {"Text10", 16}, {"TextZz", 0}, {"TextMinus", 0xFFFFFFFF},
      {"Expand", 99}, {"Qword", 99},  {"Short", 99}, {"Missing", 99},
  };
  for (const auto& c : cases) EXPECT_EQ(ReadLauncherDword(c.name, 99), c.value) << c.name;
  EXPECT_EQ(ReadLauncherDword(1010u, 99), 3u) << "named by string-table entry 1010";

  CWString text;
  EXPECT_EQ(ReadLauncherString("Dword", text), 2);
  EXPECT_EQ(text, L"10");
  EXPECT_EQ(ReadLauncherString("Missing", text), 0);
  EXPECT_EQ(text, L"");
}

TEST_F(InstallSettingsTest, SecureLaunchMode) {
  const struct {
    const char* setting;  // null: absent
    int mode;
  } cases[] = {
      {"\"Force\"", SECURE_LAUNCH_FORCED},
      {"\"fORCE\"", SECURE_LAUNCH_FORCED},
      {"\"Force \"", SECURE_LAUNCH_OFF},
      {"\" Force\"", SECURE_LAUNCH_OFF},
      {"\"Forced\"", SECURE_LAUNCH_OFF},
      {"\"DefaultSecure\"", SECURE_LAUNCH_DEFAULT_SECURE},
      {"\"defaultsecure\"", SECURE_LAUNCH_DEFAULT_SECURE},
      {"\"\"", SECURE_LAUNCH_OFF},
      {"dword:00000003", SECURE_LAUNCH_OFF},
      {nullptr, SECURE_LAUNCH_OFF},
  };
  for (const auto& c : cases) {
    Settings(c.setting ? std::string("\"SecureLaunchFolderOnly\"=") + c.setting + "\n" : "");
    LauncherContext context;
    context.secureLaunchMode = 0;
    LoadSecureLaunchMode(context);
    EXPECT_EQ(context.secureLaunchMode, c.mode) << (c.setting ? c.setting : "absent");
  }
}

TEST_F(InstallSettingsTest, StorageFolders) {
  const struct {
    const char* setting;  // the text of both settings; null: absent
    CWString config;
    CWString binary;
  } cases[] = {
      {nullptr, home + L"/.qorc-webcache/", home + L"/.qorc-webcache/"},
      {"/srv/qor", L"/srv/qor/.qorc-webcache/", L"/srv/qor/"},
      {"  /srv/qor/ \t", L"/srv/qor/.qorc-webcache/", L"/srv/qor/"},
      {"   ", home + L"/.qorc-webcache/", home + L"/.qorc-webcache/"},
      {"%TEMP%/x", L"%TEMP%/x/.qorc-webcache/", L"%TEMP%/x/"},
  };
  for (const auto& c : cases) {
    Settings(c.setting ? std::string("\"ConfigStorageFolder\"=\"") + c.setting +
                             "\"\n\"BinaryStorageFolder\"=\"" + c.setting + "\"\n"
                       : "");
    LauncherContext context;
    LoadConfigStorageFolder(context);
    LoadBinaryStorageFolder(context);
    EXPECT_EQ(context.configStorageFolder, c.config) << (c.setting ? c.setting : "absent");
    EXPECT_EQ(context.binaryStorageFolder, c.binary) << (c.setting ? c.setting : "absent");
  }
}

TEST_F(InstallSettingsTest, ProfileFolder) {
  EXPECT_EQ(GetUserProfileFolder(), home + L"/");
  hives.env.Set("USERPROFILE", "/profiles/me/");
  EXPECT_EQ(GetUserProfileFolder(), L"/profiles/me/");
  hives.env.Set("USERPROFILE", "/profiles/me");
  LauncherContext context;
  LoadConfigStorageFolder(context);
  EXPECT_EQ(context.configStorageFolder, L"/profiles/me/.qorc-webcache/");
}

TEST_F(InstallSettingsTest, RuntimesFolder) {
  const std::string runtimes = "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Halcyra\\Velantis\\Runtimes]\n";
  const struct {
    std::string hive;
    const char* programFiles;  // null: unset
    const wchar_t* folder;
  } cases[] = {
      {"", nullptr, L"/opt/Halcyra/QORRuntime/"},
      {"", "/pf", L"/pf/Halcyra/QORRuntime/"},
      {runtimes + "\"INSTALLDIR\"=\"/srv/runtimes\"\n", nullptr, L"/srv/runtimes/"},
      {runtimes + "\"INSTALLDIR\"=\"%ProgramFiles%/rt/\"\n", "/pf", L"/pf/rt/"},
      {runtimes + "\"INSTALLDIR\"=\"\"\n", nullptr, L"/opt/Halcyra/QORRuntime/"},
      // Blanks alone count as absent; blanks around a folder are dropped.
      {runtimes + "\"INSTALLDIR\"=\"   \"\n", nullptr, L"/opt/Halcyra/QORRuntime/"},
      {runtimes + "\"INSTALLDIR\"=\" \t/srv/rt  \"\n", nullptr, L"/srv/rt/"},
      {runtimes, nullptr, L"/opt/Halcyra/QORRuntime/"},
      {"[HKEY_LOCAL_MACHINE\\Software\\WOW6432Node\\Halcyra\\Velantis\\Runtimes]\n"
       "\"INSTALLDIR\"=\"/srv/32\"\n",
       nullptr, L"/opt/Halcyra/QORRuntime/"},
  };
  for (const auto& c : cases) {
    hives.WriteMachine(kHeader + c.hive);
    qortest::ScopedEnv env;
    if (c.programFiles != nullptr) env.Set("ProgramFiles", c.programFiles);
    CWString folder = L"stale";
    GetRuntimesInstallDir(folder);
    EXPECT_EQ(folder, c.folder) << c.hive;
  }

  LauncherContext context;
  SetInstallDir(context, L"/given");
  EXPECT_EQ(context.installDir, L"/given/");
}

}  // namespace
#endif
