// Launcher self-update: the newest cached launcher, the version decision with its log lines,
// and which unpacked launcher packages may be started.
#include "runtime/launcher_update.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "runtime/launcher_package.h"
#include "runtime/launcher_program.h"
#include "tests/runtime/manifest_fixture.h"
#include "tests/support/runtime_fixture.h"
#include "tests/support/scoped_env.h"

namespace qortest {
namespace {

namespace fs = std::filesystem;

constexpr char kVersion[] = "99.1.2.3";

class LauncherUpdateTest : public ManifestTest {
 protected:
  // The platform and file name go into every package and program name checked below. Forget and
  // then Take clear any remembered check and any log text, so each test sees only its own lines.
  LauncherUpdateTest() {
    context.launcherPlatform = L"linux-all";
    context.launcherFileName = L"qorlauncher64";
    context.requiredLauncherVersion.Parse(Wide(kVersion));
    Forget();
    log.Take();
  }
  // Resets the runtime manifest returned by GetRuntimeManifest, so state from one test does not
  // carry into the next.
  ~LauncherUpdateTest() override { GetRuntimeManifest().Reset(); }

  // A failing check forgets any version an earlier check found valid.
  void Forget() {
    const VersionNumber required = context.requiredLauncherVersion;
    context.requiredLauncherVersion.Parse(L"0.0.0.1");
    CWString message;
    CheckLauncherPackage(context, message);
    context.requiredLauncherVersion = required;
  }

  std::string CacheFolder(const std::string& version = kVersion) const {
    return storage + "qorlauncher-" + version + "-linux-all.zip-cache/";
  }
  // Puts `spec` as the required version's package zip.
  void PutPackage(const RuntimeSpec& spec) {
    // The zip name comes from the current required version, so a caller wanting another version
    // must set that version first, as Unpack does.
    WriteFile(storage + platform::EncodeUtf8(GetLauncherPackageName(context)),
              BuildRuntime(spec).zip);
  }
  // Unpacks a valid package of `version` as the self-update does.
  void Unpack(const std::string& version) {
    // Leaves requiredLauncherVersion at `version`, so later calls in the test refer to the last
    // package unpacked.
    context.requiredLauncherVersion.Parse(Wide(version));
    PutPackage(LauncherPackageSpec(version));
    ASSERT_EQ(ExtractLauncherPackage(context), 0);
  }
};

TEST_F(LauncherUpdateTest, ValidPackageIsUnpackedCheckedAndReadOnceAfterwards) {
  PutPackage(LauncherPackageSpec(kVersion));
  // Extraction logs a start line and a completion line, and leaves the program executable in the
  // cache folder, where CachedLauncherProgramPath finds it.
  ASSERT_EQ(ExtractLauncherPackage(context), 0);
  const std::wstring logged = log.Take();
  EXPECT_NE(logged.find(L"Starting extract of qorlauncher-99.1.2.3-linux-all.zip.\n"),
            std::wstring::npos);
  EXPECT_NE(logged.find(L"Completed extract of qorlauncher-99.1.2.3-linux-all.zip.  Begin "
                        L"verification.\n"),
            std::wstring::npos);
  EXPECT_EQ(CachedLauncherProgramPath(context), Wide(CacheFolder() + "qorlauncher64"));
  struct stat info {};
  ASSERT_EQ(stat((CacheFolder() + "qorlauncher64").c_str(), &info), 0);
  // Masking with 0777 keeps only the permission bits, so the file type bits do not affect the
  // comparison.
  EXPECT_EQ(info.st_mode & 0777, 0755u);

  CWString message;
  EXPECT_EQ(CheckLauncherPackage(context, message), 0);
  // The check after extraction succeeds without logging "Reading launcher XML", so the result of
  // extraction's own verification is reused.
  EXPECT_EQ(log.Take().find(L"Reading launcher XML"), std::wstring::npos);
}

TEST_F(LauncherUpdateTest, DamagedCachedFileIsReplacedByTheNextExtraction) {
  PutPackage(LauncherPackageSpec(kVersion));
  ASSERT_EQ(ExtractLauncherPackage(context), 0);
  // Truncates and rewrites a cached file, so it no longer matches what its manifest lists.
  std::ofstream(CacheFolder() + "qorlauncherl", std::ios::trunc) << "damaged";
  context.requiredLauncherVersion.Parse(L"1.0.0.0");
  CWString message;
  ASSERT_EQ(CheckLauncherPackage(context, message), 1);  // forgets the checked version
  context.requiredLauncherVersion.Parse(Wide(kVersion));
  // With nothing remembered, the check reads the cache again, finds the damaged file and returns
  // 1. That leaves the next extraction free to replace the file with the fake launcher's bytes.
  ASSERT_EQ(CheckLauncherPackage(context, message), 1);
  EXPECT_EQ(ExtractLauncherPackage(context), 0);
  EXPECT_EQ(ReadFileBytes(CacheFolder() + "qorlauncherl"), ReadFileBytes(QOR_FAKE_LAUNCHER));
}

TEST_F(LauncherUpdateTest, PackagesThatMayNotStartAreRefused) {
  // The launcher manifest lies inside the cache folder. Every message and refusal line expected
  // below names it by full path.
  const std::string manifestPath = CacheFolder() + "qorlauncher-99.1.2.3-linux-all.xml";
  const std::string modified =
      manifestPath + " has been modified or is no longer. Cannot perform action.\n";
  const std::string invalid = manifestPath + " is not valid. Cannot perform action.\n";
  const PkeyPtr otherKey = NewRsaKey();
  const struct {
    const char* label;
    void (*change)(RuntimeSpec& spec, EVP_PKEY* key);
    std::string message;
    const char* refusal;  // null: no refusal line, the ordinary check failed
  } cases[] = {
      {"unversioned", [](RuntimeSpec& s, EVP_PKEY*) { s.format = ManifestFormat::Unversioned; },
       modified, "manifest not signed"},
      {"no signature",
       [](RuntimeSpec& s, EVP_PKEY*) { s.format = ManifestFormat::VersionedUnsigned; }, modified,
       "manifest not signed"},
      {"another key", [](RuntimeSpec& s, EVP_PKEY* key) { s.key = key; }, modified, nullptr},
      {"program unlisted",
       [](RuntimeSpec& s, EVP_PKEY*) {
         // The first listed file moves to the unlisted ones; the expected refusal says the program
         // is not among the signed files.
         s.unlisted = {s.files[0]};
         s.files.erase(s.files.begin());
       },
       invalid, "program not among its signed files"},
      {"an extra file",
       [](RuntimeSpec& s, EVP_PKEY*) {
         s.unlisted = {{"libextra.so", "code", 0755}};
       },
       invalid, "zip missing or holding an unlisted file"},
      {"a file changed after signing",
       [](RuntimeSpec& s, EVP_PKEY*) { s.misdescribed = {"qorlauncher64"}; }, invalid, nullptr},
      {"another version's package under this one's name",
       [](RuntimeSpec& s, EVP_PKEY*) { s.zipName = "qorlauncher-12.0.10.5-linux-all.zip"; },
       invalid, "package of another version"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // Each case starts with no cache folder, so files unpacked by an earlier case cannot affect
    // the result.
    fs::remove_all(CacheFolder());
    RuntimeSpec spec = LauncherPackageSpec(kVersion);
    // Each change gets the same second key, but only the "another key" case uses it.
    c.change(spec, otherKey.get());
    PutPackage(spec);
    // Both the extraction and the later check fail. The message then shows whether the manifest
    // was reported as modified or as invalid.
    EXPECT_EQ(ExtractLauncherPackage(context), 1);
    CWString message;
    EXPECT_EQ(CheckLauncherPackage(context, message), 1);
    EXPECT_EQ(message, Wide(c.message));
    const std::wstring logged = log.Take();
    const std::wstring refusal = Wide("Launcher package " + manifestPath + " refused: ");
    if (c.refusal == nullptr) {
      EXPECT_EQ(logged.find(refusal), std::wstring::npos);
    } else {
      EXPECT_NE(logged.find(refusal + Wide(c.refusal) + L".\n"), std::wstring::npos);
    }
  }
}

// Extract, then make a check fail so the remembered success is dropped. After restoring the
// version and deleting the zip, a fresh check has to notice the missing zip.
TEST_F(LauncherUpdateTest, ZipMissingAfterExtractionIsRefused) {
  const RuntimeSpec spec = LauncherPackageSpec(kVersion);
  PutPackage(spec);
  ASSERT_EQ(ExtractLauncherPackage(context), 0);
  context.requiredLauncherVersion.Parse(L"1.0.0.0");
  CWString message;
  CheckLauncherPackage(context, message);
  context.requiredLauncherVersion.Parse(Wide(kVersion));
  fs::remove(storage + spec.zipName);
  log.Take();
  EXPECT_EQ(CheckLauncherPackage(context, message), 1);
  EXPECT_NE(log.Take().find(L"refused: zip missing or holding an unlisted file.\n"),
            std::wstring::npos);
}

// EXPECT_EXIT runs the extraction in a child process. The child must exit with code 2 and write
// "Could not open " to stderr.
TEST_F(LauncherUpdateTest, PackageThatIsNotAZipEndsTheRunWith2) {
  WriteFile(storage + "qorlauncher-99.1.2.3-linux-all.zip", "not a zip at all");
  EXPECT_EXIT(ExtractLauncherPackage(context), testing::ExitedWithCode(2), "Could not open ");
}

TEST_F(LauncherUpdateTest, UnpackedFolderThatCannotBeMovedNamesTheCode) {
  PutPackage(LauncherPackageSpec(kVersion));
  ScopedEnv env;
  // A code the system has no words for still gives the reason a text.
  std::string unpacking = CacheFolder();
  unpacking.back() = '.';
  env.Set("QOR_TEST_FILE_FAULTS", "rename:999999:" + unpacking + "qorpart");
  EXPECT_EXIT(ExtractLauncherPackage(context), testing::ExitedWithCode(2),
              "Unable to move .*qorpart to .*-cache: Error 999999\n");
}

TEST_F(LauncherUpdateTest, NewestUsableCachedLauncher) {
  // The setup below holds a damaged 13.0, an empty 14.0, copies named for another platform (15.0)
  // or none (16.0), a plain file (17.0) and a link (18.0). Only the 12.x folders are intact.
  for (const char* version : {"12.0.4.100", "12.0.10.5", "13.0"}) Unpack(version);
  std::ofstream(CacheFolder("13.0") + "qorlauncher64", std::ios::trunc) << "damaged";
  fs::create_directories(CacheFolder("14.0"));  // what an interrupted download left
  fs::copy(CacheFolder("12.0.10.5"), storage + "qorlauncher-15.0-linux-x64.zip-cache");
  fs::copy(CacheFolder("12.0.10.5"), storage + "qorlauncher-16.0.zip-cache");
  WriteFile(storage + "qorlauncher-17.0-linux-all.zip-cache", "a file");
  fs::create_directory_symlink(CacheFolder("12.0.10.5"),
                               storage + "qorlauncher-18.0-linux-all.zip-cache");
  // 99.0 has no package, so Forget clears any remembered check. The search must then pick among
  // cached folders newer than nothing valid.
  context.requiredLauncherVersion.Parse(L"99.0");
  Forget();
  log.Take();

  EXPECT_FALSE(FindLatestCachedLauncher(context));
  EXPECT_STREQ(context.cachedLauncherVersion.GetText(), L"12.0.10.5");
  EXPECT_STREQ(context.requiredLauncherVersion.GetText(), L"99.0");
  // The empty 14.0 folder is removed during the search, while the damaged 13.0 stays.
  EXPECT_FALSE(fs::exists(CacheFolder("14.0")));
  EXPECT_TRUE(fs::exists(CacheFolder("13.0")));  // not empty: left to the cleanup
  const std::wstring logged = log.Take();
  EXPECT_NE(logged.find(L"Cached launcher 13.0 ignored: "), std::wstring::npos) << logged;
  // Only 13.0 and 12.0.10.5 were read: the newest usable one ends the search.
  size_t reads = 0;
  for (size_t at = logged.find(L"Reading launcher XML"); at != std::wstring::npos;
       at = logged.find(L"Reading launcher XML", at + 1)) {
    ++reads;
  }
  EXPECT_EQ(reads, 2u);

  // A find is never lowered.
  context.cachedLauncherVersion.Parse(L"20.0.0.0");
  FindLatestCachedLauncher(context);
  EXPECT_STREQ(context.cachedLauncherVersion.GetText(), L"20.0.0.0");
}

TEST_F(LauncherUpdateTest, SelfUpdateChecksOnlyVersionsItCouldChoose) {
  // A cached launcher is chosen only when it is newer than both the running and the required
  // version. In the secure case nothing is chosen and no manifest is read. The function returns
  // true exactly when nothing was chosen.
  for (const char* version : {"12.0.4.100", "12.0.10.5"}) Unpack(version);
  const struct {
    bool secure;
    const wchar_t* running;
    const wchar_t* required;
    const wchar_t* cached;
    bool read;
  } cases[] = {
      {false, L"12.0.4.1", L"", L"12.0.10.5", true},
      {false, L"12.0.10.5", L"", L"", false},  // nothing newer than this launcher
      {false, L"12.0.4.1", L"12.0.4.100", L"12.0.10.5", true},
      {false, L"12.0.4.1", L"12.0.10.5", L"", false},    // nothing newer than the required
      {false, L"12.0.10.5", L"12.0.4.100", L"", false},  // this launcher is the one required
      {true, L"1.0", L"", L"", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(platform::EncodeUtf8(std::wstring(c.secure ? L"secure " : L"") + c.running + L" " +
                                      c.required));
    context.installDir = Wide(storage);
    context.secureLaunchUrl = c.secure;
    context.runningLauncherVersion.Parse(c.running);
    // Required and cached versions are reset on each pass, so an earlier case's values cannot
    // leak. Required is parsed only when the case gives one.
    context.requiredLauncherVersion = VersionNumber();
    if (*c.required != 0) context.requiredLauncherVersion.Parse(c.required);
    context.cachedLauncherVersion = VersionNumber();
    Forget();
    log.Take();
    EXPECT_EQ(FindCachedLauncherToRun(context), *c.cached == 0);
    EXPECT_STREQ(context.cachedLauncherVersion.GetText(), c.cached);
    EXPECT_EQ(log.Take().find(L"Reading launcher XML") != std::wstring::npos, c.read);
  }
}

TEST_F(LauncherUpdateTest, EqualVersionsGiveOneTextEveryRun) {
  for (const char* version : {"12.0.0.0", "12.0"}) Unpack(version);
  EXPECT_FALSE(FindLatestCachedLauncher(context));
  EXPECT_STREQ(context.cachedLauncherVersion.GetText(), L"12.0");
}

TEST_F(LauncherUpdateTest, VersionDecision) {
  const struct {
    bool secure;
    const wchar_t* running;
    const wchar_t* required;
    const wchar_t* cached;
    int result;
    const wchar_t* requiredAfter;
    std::wstring log;
  } cases[] = {
      {true, L"12.0.4.1", L"", L"13.0", 1, L"", L""},
      {true, L"12.0.4.1", L"12.0.5.0", L"13.0", 0, L"12.0.5.0", L""},
      {true, L"12.0.5.0", L"12.0.5.0", L"13.0", 1, L"12.0.5.0", L""},
      {false, L"12.0.4.1", L"", L"12.0.6.2", -1, L"12.0.6.2", L""},
      {false, L"12.0.4.1", L"", L"12.0.4.1", 1, L"", L""},
      {false, L"12.0.4.1", L"", L"", 1, L"", L""},
      {false, L"12.0.5.0", L"12.0.5.0", L"13.0", 1, L"12.0.5.0",
       L"Running qorlauncher version = 12.0.5.0 vs required version = 12.0.5.0, (no update "
       L"required) \n"},
      {false, L"12.0.4.1", L"12.0.5.0", L"12.0.6.2", -1, L"12.0.6.2",
       L"Running qorlauncher version = 12.0.4.1 vs required version = 12.0.5.0 vs Latest cache "
       L"version = 12.0.6.2. (cache version will be used) \n"},
      {false, L"12.0.4.1", L"12.0.5.0", L"12.0.5.0", 0, L"12.0.5.0",
       L"Running qorlauncher version = 12.0.4.1 vs required version = 12.0.5.0 vs Latest cache "
       L"version = 12.0.5.0. (required version will be used) \nQorlauncher needs an update to "
       L"required version = 12.0.5.0\n"},
      // An unreadable own version is older than any required one.
      {false, L"", L"12.0.5.0", L"", 0, L"12.0.5.0",
       L"Running qorlauncher version =  vs required version = 12.0.5.0 vs Latest cache version = "
       L". (required version will be used) \nQorlauncher needs an update to required version = "
       L"12.0.5.0\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(platform::EncodeUtf8(std::wstring(c.secure ? L"secure " : L"") + c.running + L" " +
                                      c.required + L" " + c.cached));
    // A fresh context per case leaves unset versions empty. That empty state is what the last case
    // relies on for the running version.
    LauncherContext fresh;
    fresh.secureLaunchUrl = c.secure;
    if (*c.running != 0) fresh.runningLauncherVersion.Parse(c.running);
    if (*c.required != 0) fresh.requiredLauncherVersion.Parse(c.required);
    if (*c.cached != 0) fresh.cachedLauncherVersion.Parse(c.cached);
    EXPECT_EQ(DecideLauncherVersion(fresh), c.result);
    EXPECT_STREQ(fresh.requiredLauncherVersion.GetText(), c.requiredAfter);
    EXPECT_EQ(log.Take(), c.log);
  }
}

}  // namespace
}  // namespace qortest
