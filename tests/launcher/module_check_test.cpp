// The loaded-module check: the trust decision over module lists, the trusted places read from
// the property bag and the launcher key, and the real check inside this test process.
#include "launcher/module_check.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/launcher_settings.h"
#include "tests/support/sandbox.h"

namespace {

namespace fs = std::filesystem;

// The places as a 64-bit Debian system gives them.
TrustedModulePlaces DebianPlaces() {
  // Every folder ends in a slash, the form the places test below shows ReadTrustedModulePlaces
  // giving; the cases that need the setting, a known module or an approved folder set them in
  // their change function.
  TrustedModulePlaces places;
  places.systemFolder = L"/usr/lib/x86_64-linux-gnu/";
  places.windowsFolder = L"/usr/";
  // Two entries, the shape the 64-on-64 read gives in the places test, here both the same folder.
  places.programFilesFolders = {L"/opt/", L"/opt/"};
  // No trusted folder holds /home/u/bin, so the case for the launcher's own file shows that
  // modulePath is trusted by itself.
  places.modulePath = L"/home/u/bin/qorlauncher";
  return places;
}

// Each case starts from fresh Debian places, applies its change and expects both the return value
// and the offending path; the return is true exactly when an offending path is expected.
TEST(ModuleCheckDecision, TrustedPlacesTable) {
  const struct {
    const char* what;
    std::function<void(TrustedModulePlaces&)> change;
    std::vector<std::wstring> modules;
    std::wstring offending;  // "" when every module is trusted
  } cases[] = {
      {"below the system folder",
       [](auto& p) { p.windowsFolder.clear(); },
       {L"/usr/lib/x86_64-linux-gnu/sasl2/libplain.so.2"},
       L""},
      {"a sibling beginning like a trusted folder",
       [](auto&) {},
       {L"/usr/lib/libc.so.6", L"/usrx/lib/a.so"},
       L"/usrx/lib/a.so"},
      {"program files trusted with the setting 0", [](auto&) {}, {L"/opt/vendor/a.so"}, L""},
      {"program files withdrawn with the setting 1",
       [](auto& p) { p.restrictSystemOnly = 1; },
       {L"/opt/vendor/a.so"},
       L"/opt/vendor/a.so"},
      {"withdrawn but listed as known",
       [](auto& p) {
         // With the setting 1 the /opt/ folder stops trusting, and the known entry matches despite
         // its other case: /OPT/Vendor/a.so trusts /opt/vendor/a.so.
         p.restrictSystemOnly = 1;
         p.knownModules = {L"/OPT/Vendor/a.so"};
       },
       {L"/opt/vendor/a.so"},
       L""},
      {"withdrawn but approved",
       [](auto& p) {
         p.restrictSystemOnly = 1;
         // Given without a trailing slash, the approved folder still covers a module one folder
         // deeper, /opt/vendor/lib/a.so.
         p.approvedFolders = {L"/opt/vendor"};
       },
       {L"/opt/vendor/lib/a.so"},
       L""},
      {"the setting leaves the system folders trusted",
       [](auto& p) { p.restrictSystemOnly = 1; },
       {L"/usr/lib/x86_64-linux-gnu/libz.so.1"},
       L""},
      {"a known name without a folder trusts nothing",
       [](auto& p) { p.knownModules = {L"a.so"}; },
       {L"/srv/a.so"},
       L"/srv/a.so"},
      {"an approved name in other case",
       [](auto& p) { p.approvedFolders = {L"/SRV/Plugins/"}; },
       {L"/srv/plugins/x.so"},
       L""},
      {"an approved name covers whole components only",
       [](auto& p) { p.approvedFolders = {L"/srv/plug"}; },
       {L"/srv/plug/x.so", L"/srv/plug/sub/y.so", L"/srv/plugins-evil/z.so"},
       L"/srv/plugins-evil/z.so"},
      {"an empty approved name covers nothing",
       [](auto& p) { p.approvedFolders = {L""}; },
       {L"/srv/x.so"},
       L"/srv/x.so"},
      {"an empty system folder trusts nothing",
       [](auto& p) {
         // Both are cleared because the Debian system folder lies under /usr/, which would still
         // trust libc; the first case clears only windowsFolder to show the system folder trusting
         // by itself.
         p.systemFolder.clear();
         p.windowsFolder.clear();
       },
       {L"/usr/lib/x86_64-linux-gnu/libc.so.6"},
       L"/usr/lib/x86_64-linux-gnu/libc.so.6"},
      {"the launcher's own file", [](auto&) {}, {L"/home/u/bin/qorlauncher"}, L""},
      {"the first of two untrusted modules",
       [](auto&) {},
       {L"/usr/lib/x86_64-linux-gnu/libc.so.6", L"/tmp/a.so", L"/tmp/b.so"},
       L"/tmp/a.so"},
  };
  // Places are rebuilt for every case so one case's change never reaches the next.
  for (const auto& c : cases) {
    TrustedModulePlaces places = DebianPlaces();
    c.change(places);
    // Seeded with a value so the second expectation proves the out parameter is set to empty when
    // every module is trusted, not just left alone.
    CWString offending = L"stale";
    // The last case lists /tmp/a.so before /tmp/b.so and expects /tmp/a.so, so the search reports
    // the first untrusted module in list order.
    EXPECT_EQ(FindUntrustedModule(c.modules, places, offending), !c.offending.empty()) << c.what;
    EXPECT_EQ(std::wstring(offending), c.offending) << c.what;
  }
}

#if defined(QOR_TEST_HOOKS)
TEST(ModuleCheckPlaces, FoldersSettingAndBothListsFromTheLauncherKey) {
  qortest::LauncherSettings settings;
  // HijackRestrictSystemOnly "10" is read in radix 16 and gives 16; under KnownDLLs the unnamed
  // default value is not taken, and only value names count, whatever their data or type.
  settings.Write(
      "\"HijackRestrictSystemOnly\"=\"10\"\n"
      "[HKEY_LOCAL_MACHINE\\Software\\Halcyra\\QOR\\QOR Launcher\\KnownDLLs]\n"
      "@=\"/unnamed/a.so\"\n"
      "\"/srv/a.so\"=\"ignored data\"\n"
      "\"/srv/b.so\"=hex:01,02\n"
      "[HKEY_LOCAL_MACHINE\\Software\\Halcyra\\QOR\\QOR Launcher\\ApprovedDLLPaths]\n"
      "\"/srv/plugins\"=dword:00000000\n");
  CPropertyPairsPlusFolders bag;
  for (const auto& [name, folder] :
       {std::pair{L"SystemFolder", L"/usr/lib/x86_64-linux-gnu"},
        std::pair{L"WindowsFolder", L"/usr"}, std::pair{L"ProgramFilesFolder", L"/pf"},
        std::pair{L"ProgramFiles64Folder", L"/pf64"},
        std::pair{L"ProgramFiles32Folder", L"/pf32"}}) {
    SpecialFolderEntry entry{0, name, {}};
    // Folders are given without a trailing slash; the expectations below show the read adds one.
    entry.path.SetDirectory(folder);
    bag.specialFolders.push_back(entry);
  }

  TrustedModulePlaces places = ReadTrustedModulePlaces(bag, L"/bin/self");
  EXPECT_EQ(std::wstring(places.systemFolder), L"/usr/lib/x86_64-linux-gnu/");
  EXPECT_EQ(std::wstring(places.windowsFolder), L"/usr/");
  // Without the 64-on-64 property only ProgramFilesFolder is used, and /pf64 and /pf32 are
  // ignored.
  EXPECT_EQ(places.programFilesFolders, std::vector<CWString>{L"/pf/"});
  EXPECT_EQ(std::wstring(places.modulePath), L"/bin/self");
  EXPECT_EQ(places.restrictSystemOnly, 16u) << "read in radix 16";
  EXPECT_EQ(places.knownModules, (std::vector<CWString>{L"/srv/a.so", L"/srv/b.so"}));
  EXPECT_EQ(places.approvedFolders, std::vector<CWString>{L"/srv/plugins"});

  // Once this property is set, the read takes the 64-bit and 32-bit folders in that order and
  // drops /pf.
  bag.Set(L"OS::Running64biton64Bit", L"600");
  // Empty settings show that nothing is carried over from the first read: the setting returns to 0
  // and both lists are empty.
  settings.Write("");
  places = ReadTrustedModulePlaces(bag, L"/bin/self");
  EXPECT_EQ(places.programFilesFolders, (std::vector<CWString>{L"/pf64/", L"/pf32/"}));
  EXPECT_EQ(places.restrictSystemOnly, 0u);
  EXPECT_TRUE(places.knownModules.empty());
  EXPECT_TRUE(places.approvedFolders.empty());
}

// Deleter for the unique_ptr below, so the probe is closed when the test leaves, even on an early
// failed assertion.
struct DlCloser {
  void operator()(void* handle) const { dlclose(handle); }
};

TEST(ModuleCheckInProcess, FindsNothingUntilAForeignCopyIsLoaded) {
  qortest::LauncherSettings settings;
  settings.Write("");
  // Canonical, so a symlink in the sandbox path cannot hide a trusted prefix; were the sandbox
  // under /usr/ or /opt/, the copy would be trusted and the second half could find nothing.
  const fs::path folder = fs::canonical(settings.sandbox.root) / "plugins";
  for (const char* trusted : {"/usr/", "/opt/"}) {
    if (folder.string().rfind(trusted, 0) == 0)
      GTEST_SKIP() << "the sandbox lies under " << trusted;
  }
  // SetOsVersionProperties and SetFolderProperties fill the global bag; a snapshot is taken first
  // and restored right after copying, so later tests see the global as before.
  const CPropertyPairsPlusFolders saved = g_SystemProperties;
  SetOsVersionProperties();
  SetFolderProperties();
  const CPropertyPairsPlusFolders bag = g_SystemProperties;
  g_SystemProperties = saved;

  CWString offending;
  // Before anything is loaded from the sandbox, every module of the test process must lie in a
  // trusted place; the offending path is printed to name the culprit on failure.
  EXPECT_FALSE(CheckLoadedDllLocations(bag, L"", offending)) << WideToUtf8(offending);

  fs::create_directory(folder);
  const fs::path copy = folder / "copied-probe.so";
  // The probe is copied so that the loaded file lies outside every trusted place.
  fs::copy_file(QOR_MODULE_PROBE, copy);
  const std::unique_ptr<void, DlCloser> loaded(dlopen(copy.c_str(), RTLD_NOW | RTLD_LOCAL));
  ASSERT_NE(loaded, nullptr) << dlerror();
  EXPECT_TRUE(CheckLoadedDllLocations(bag, L"", offending));
  // The canonical folder lets this equal the path the process reports for the loaded copy.
  EXPECT_EQ(std::wstring(offending), copy.wstring());
  // The system proxy helper's check reads the same places itself.
  EXPECT_EQ(FindForeignModuleInHelper(), copy.wstring());
  g_SystemProperties = saved;
}
#endif

}  // namespace
