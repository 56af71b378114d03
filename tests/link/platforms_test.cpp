// Platform strings with the ARM64 rule per edition, launcher package names and the two
// server-version questions.
#include "link/platforms.h"

#include <gtest/gtest.h>

#include "context/launcher_context.h"
#include "platform/edition.h"
#include "runtime/launcher_package.h"
#include "tests/support/launcher_settings.h"
#include "tests/support/log_capture.h"

namespace {

struct Names {
  const wchar_t* fileName;
  const wchar_t* launcherPlatform;
  const wchar_t* clientPlatform;
};

class EditionScope {
 public:
  explicit EditionScope(platform::Edition edition) : saved_(platform::GetEdition()) {
    platform::SetEdition(edition);
  }
  ~EditionScope() { platform::SetEdition(saved_); }
  EditionScope(const EditionScope&) = delete;
  EditionScope& operator=(const EditionScope&) = delete;

 private:
  platform::Edition saved_;
};

#if defined(QOR_TEST_HOOKS)
TEST(PlatformsTest, NamesPerEditionMachineAndSetting) {
  const struct {
    platform::Edition edition;
    const char* on64;  // QOR_TEST_32ON64
    Names plain;
    Names forced;  // ARM64 with QORForceArmPackageUse on
  } editions[] = {
      {platform::Edition::Main64,
       "1",
       {L"qorlauncher64", L"linux-all", L"linux-x64"},
       {L"qorlauncher", L"linux-arm64", L"linux-arm64"}},
      {platform::Edition::Compat32,
       "1",
       {L"qorlauncherl64", L"linux-all", L"linux-x64"},
       {L"qorlauncherl", L"linux-arm64", L"linux-arm64"}},
      {platform::Edition::Compat32,
       "0",
       {L"qorlauncherl", L"linux-all", L"linux-ia32"},
       {L"qorlauncherl", L"linux-arm64", L"linux-arm64"}},
  };
  const struct {
    const char* values;
    bool on;
  } settings[] = {{"", false},
                  {"\"QORForceArmPackageUse\"=dword:00000000\n", false},
                  {"\"QORForceArmPackageUse\"=dword:00000001\n", true},
                  {"\"QORForceArmPackageUse\"=dword:ffffffff\n", false}};
  qortest::LauncherSettings hives;
  for (const auto& e : editions) {
    EditionScope edition(e.edition);
    hives.env.Set("QOR_TEST_32ON64", e.on64);
    for (const char* machine : {"x86_64", "aarch64", "none"}) {
      hives.env.Set("QOR_TEST_MACHINE", machine);
      for (const auto& setting : settings) {
        hives.Write(setting.values);
        LauncherContext context;
        context.binaryStorageFolder = L"/cache/";
        SetRequiredLauncherVersion(context, [] {
          VersionNumber version;
          version.Parse(L"12.6.0.1");
          return version;
        }());
        InitPlatforms(context);
        const bool forced = setting.on && std::string(machine) == "aarch64";
        const Names& want = forced ? e.forced : e.plain;
        const std::string where = std::string(machine) + " " + setting.values + " on64=" + e.on64;
        EXPECT_EQ(context.launcherFileName, want.fileName) << where;
        EXPECT_EQ(context.launcherPlatform, want.launcherPlatform) << where;
        EXPECT_EQ(context.clientPlatform, want.clientPlatform) << where;
        const CWString zip = CWString(L"qorlauncher-12.6.0.1-") + want.launcherPlatform + L".zip";
        EXPECT_EQ(GetLauncherPackageName(context), zip) << where;
        EXPECT_EQ(GetLauncherManifestName(context),
                  CWString(L"qorlauncher-12.6.0.1-") + want.launcherPlatform + L".xml")
            << where;
        EXPECT_EQ(GetLauncherCacheFolder(context), L"/cache/" + zip + L"-cache") << where;
      }
    }
  }
}

TEST(PlatformsTest, ArmIsAskedOncePerRunAndTheDecisionLogged) {
  qortest::LauncherSettings hives;
  hives.Write("\"QORForceArmPackageUse\"=dword:00000001\n");
  hives.env.Set("QOR_TEST_MACHINE", "aarch64");
  qortest::LogCapture log(hives.sandbox.tmp + "/log");
  LauncherContext context;
  EXPECT_TRUE(context.IsRunningOnArm());
  hives.env.Set("QOR_TEST_MACHINE", "x86_64");
  EXPECT_TRUE(context.IsRunningOnArm());
  SetClientPlatform(context, L"linux-x64");
  EXPECT_EQ(log.Take(),
            L"IsRunningOnArm check 1  Wow64Process2[0 : 43620].\n"
            L"IsRunningOnArm 1 (cached)\n"
            L"IsRunningOnArm 1 (cached)\n"
            L"Running on ARM64 -> forcing platform linux-arm64\n"
            L"Default platform linux-x64 -> using platform linux-arm64\n");

  hives.Write("\"QORForceArmPackageUse\"=dword:00000000\n");
  SetClientPlatform(context, L"linux-x64");
  EXPECT_EQ(log.Take(),
            L"IsRunningOnArm 1 (cached)\n"
            L"QORForceArmPackageUse not active - user default client package name.\n"
            L"Default platform linux-x64 -> using platform linux-x64\n");

  hives.env.Set("QOR_TEST_MACHINE", "none");
  LauncherContext unknown;
  EXPECT_FALSE(unknown.IsRunningOnArm());
  EXPECT_EQ(log.Take(), L"IsRunningOnArm check 0\n");
}
#endif

TEST(PlatformsTest, PackagePlatformReplacesX64ElseIa32) {
  const struct {
    const wchar_t* launcherPlatform;
    const wchar_t* package;
  } cases[] = {
      {L"linux-x64", L"qorlauncher-1.2-linux-all.zip"},
      {L"linux-ia32", L"qorlauncher-1.2-linux-all.zip"},
      {L"linux-x64+linux-ia32", L"qorlauncher-1.2-linux-all+linux-ia32.zip"},
      {L"linux-arm64", L"qorlauncher-1.2-linux-arm64.zip"},
  };
  for (const auto& c : cases) {
    LauncherContext context;
    context.requiredLauncherVersion.Parse(L"1.2");
    context.launcherPlatform = c.launcherPlatform;
    EXPECT_EQ(GetLauncherPackageName(context), c.package) << c.launcherPlatform;
  }
}

TEST(PlatformsTest, ServerVersionQuestions) {
  // Legacy is decided part by part, never as an ordering: a revision or minor above the
  // legacy version's makes a lower version not legacy.
  const struct {
    const wchar_t* version;
    bool supported;
    bool legacy;
  } cases[] = {
      {L"", true, true},       {L"12.0.1.9999", false, false},
      {L"12.0.2", true, true}, {L"12.0.2.7000", true, false},
      {L"12.1", true, false},  {L"12.0.3.6798", true, true},
      {L"11.5", false, false}, {L"11.0.3", false, true},
  };
  for (const auto& c : cases) {
    LauncherContext context;
    VersionNumber version;
    version.Parse(c.version);
    SetRequiredLauncherVersion(context, version);
    EXPECT_EQ(IsServerVersionSupported(context), c.supported) << c.version;
    EXPECT_EQ(IsServerVersionLegacy(context), c.legacy) << c.version;
  }
}

}  // namespace
