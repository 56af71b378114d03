// The global system property bag: OS facts in both editions, special folders, expansion.
#include "foundation/system_properties.h"

#include <gtest/gtest.h>

#include "platform/edition.h"
#include "platform/system_facts.h"
#include "tests/support/sandbox.h"
#include "tests/support/scoped_env.h"

namespace {

// Widens one byte per character, so it fits only ASCII paths such as the sandbox ones.
std::wstring W(const std::string& ascii) { return std::wstring(ascii.begin(), ascii.end()); }

// Works on an emptied global bag and puts the original back afterwards.
class SystemPropertiesTest : public testing::Test {
 protected:
  // The bag is copied before it is emptied so the destructor can restore it. The folder list is
  // emptied along with the pairs so each test starts with no rows. HOME, the XDG folders and
  // TMPDIR point into the sandbox, and USERPROFILE and the 32-on-64 hook are removed so results do
  // not depend on the host.
  SystemPropertiesTest() : saved(g_SystemProperties) {
    g_SystemProperties.Clear();
    g_SystemProperties.specialFolders.clear();
    env.Set("HOME", box.home)
        .Set("XDG_CONFIG_HOME", box.config)
        .Set("XDG_DATA_HOME", box.data)
        .Set("TMPDIR", box.tmp)
        .Unset("USERPROFILE")
        .Unset("QOR_TEST_32ON64");
  }
  // The edition goes back to Main64 because OsFactsInBothEditions switches it during its loop.
  ~SystemPropertiesTest() override {
    g_SystemProperties = saved;
    platform::SetEdition(platform::Edition::Main64);
  }

  // Returns name and directory pairs in the bag's own order, so comparing with a vector checks the
  // order too.
  std::vector<std::pair<std::wstring, std::wstring>> Folders() const {
    std::vector<std::pair<std::wstring, std::wstring>> folders;
    for (const SpecialFolderEntry& entry : g_SystemProperties.specialFolders) {
      folders.emplace_back(entry.name, entry.path.GetDirectory());
    }
    return folders;
  }

  CPropertyPairsPlusFolders saved;
  qortest::Sandbox box;
  qortest::ScopedEnv env;
};

TEST_F(SystemPropertiesTest, FolderRowsPresentAndAbsent) {
  // 0 is success. The rows come in the listed order, each directory ends in "/", and the three
  // program-files rows all map to /opt/.
  EXPECT_EQ(SetFolderProperties(), 0);
  const std::vector<std::pair<std::wstring, std::wstring>> expected = {
      {L"AppDataFolder", W(box.config) + L"/"},
      {L"DesktopFolder", W(box.home) + L"/Desktop/"},
      {L"LocalAppDataFolder", W(box.data) + L"/"},
      {L"SystemFolder", L"/usr/lib/x86_64-linux-gnu/"},
      {L"ProgramFilesFolder", L"/opt/"},
      {L"ProgramFiles64Folder", L"/opt/"},
      {L"TempFolder", W(box.tmp) + L"/"},
      {L"WindowsFolder", L"/usr/"},
      {L"WindowsVolume", L"/"},
      {L"ProgramFiles32Folder", L"/opt/"},
  };
  EXPECT_EQ(Folders(), expected);

  APath path;
  // GetFolder returns the directory's length, which is the config path plus its trailing slash; a
  // 20-character path gives 21. The lowercase name still matches.
  EXPECT_EQ(g_SystemProperties.GetFolder(L"appdatafolder", path),
            static_cast<int>(box.config.size()) + 1);
  EXPECT_EQ(path.GetDirectory(), W(box.config) + L"/");
  path.SetDirectory(L"/stale");
  // An unknown folder returns 0 and empties the path instead of leaving "/stale" in it.
  EXPECT_EQ(g_SystemProperties.GetFolder(L"System16Folder", path), 0);
  EXPECT_EQ(path.GetFullPath(), L"");

  // A refused path falls back to Shell Folders, which holds nothing yet: the row goes.
  env.Set("XDG_CONFIG_HOME", box.config + "/a:b");
  // Refilling rebuilds the rows, so the AppDataFolder row is dropped rather than keeping its old
  // value.
  SetFolderProperties();
  EXPECT_EQ(Folders().size(), expected.size() - 1);
  EXPECT_EQ(g_SystemProperties.GetFolder(L"AppDataFolder", path), 0);
}

TEST_F(SystemPropertiesTest, OsFactsInBothEditions) {
  int major = 0, minor = 0;
  ASSERT_EQ(platform::KernelVersion(major, minor), 0);
  // VersionNT packs the kernel version as major * 100 + minor; kernel 6.1 gives "601".
  const CWString versionNT = std::to_wstring(major * 100 + minor);
  // Main64 sets only the 64-on-64 flag. Compat32 counts as 32-on-64 with no hook or with "1", and
  // with "0" it sets neither flag, so VersionNT64 is absent as well.
  const struct {
    platform::Edition edition;
    const char* hook;
    bool on64;
    bool on32;
  } cases[] = {
      {platform::Edition::Main64, nullptr, true, false},
      {platform::Edition::Compat32, nullptr, false, true},
      {platform::Edition::Compat32, "1", false, true},
      {platform::Edition::Compat32, "0", false, false},
  };
  for (const auto& c : cases) {
    // Each round clears the bag first, because the facts are set only once per bag.
    g_SystemProperties.Clear();
    platform::SetEdition(c.edition);
    // A fresh ScopedEnv for each round undoes the hook when the round ends.
    qortest::ScopedEnv hook;
    if (c.hook) hook.Set("QOR_TEST_32ON64", c.hook);
    ASSERT_EQ(SetOsVersionProperties(), 0);
    CWString value;
    g_SystemProperties.GetValue(L"OS::VersionNT", value);
    EXPECT_EQ(value, versionNT);
    g_SystemProperties.GetValue(L"OS::MajorVersion", value);
    EXPECT_EQ(value, std::to_wstring(major));
    EXPECT_FALSE(g_SystemProperties.HasValue(L"OS::Version9X"));
    EXPECT_EQ(g_SystemProperties.HasValue(L"OS::Running64biton64Bit"), c.on64);
    EXPECT_EQ(g_SystemProperties.HasValue(L"OS::Running32biton64Bit"), c.on32);
    EXPECT_EQ(g_SystemProperties.HasValue(L"OS::VersionNT64"), c.on64 || c.on32);

    // Once per bag: neither a second call nor the folder filling changes the facts.
    const int count = g_SystemProperties.Count();
    // Flipping the edition before the repeat calls would change the flags if they were recomputed,
    // so an unchanged Count shows they were not. It also shows that filling the folders adds
    // nothing to Count.
    platform::SetEdition(c.edition == platform::Edition::Main64 ? platform::Edition::Compat32
                                                                : platform::Edition::Main64);
    SetWow64Properties();
    SetFolderProperties();
    EXPECT_EQ(g_SystemProperties.Count(), count);
  }
}

TEST_F(SystemPropertiesTest, ExpansionOrderPairFolderEnvironment) {
  // Folder rows must exist before expansion so folder names can resolve.
  SetFolderProperties();
  // An environment AppDataFolder that loses to the folder row, a name found only in the
  // environment, and a 600-character value that must come through whole.
  env.Set("AppDataFolder", "/from/env")
      .Set("QOR_T_ONLY_ENV", "env")
      .Set("QOR_T_LONG", std::string(600, 'x'));
  // A pair named like a folder row wins over that row.
  g_SystemProperties.Set(L"TempFolder", L"pair");
  g_SystemProperties.Set(L"Nested", L"%AppDataFolder%");
  // Lookup tries pairs, then folders, then the environment, and ignores case (%NESTED%). A value
  // that holds a reference is expanded again. USERPROFILE, though unset, expands to the sandbox
  // home, and an unknown name is left as written.
  const struct {
    const wchar_t* text;
    std::wstring expanded;
  } cases[] = {
      {L"%TempFolder%", L"pair"},
      {L"%AppDataFolder%vendor", W(box.config) + L"/vendor"},
      {L"%NESTED%x.log", W(box.config) + L"/x.log"},
      {L"%QOR_T_ONLY_ENV%", L"env"},
      {L"%WindowsVolume%", L"/"},
      {L"%USERPROFILE%/.qorc-webcache/", W(box.home) + L"/.qorc-webcache/"},
      {L"%NoSuchVariable%", L"%NoSuchVariable%"},
      {L"%QOR_T_LONG%", std::wstring(600, L'x')},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(g_SystemProperties.ExpandAll(c.text), c.expanded) << c.text;
  }
}

}  // namespace
