// The room check before extraction: declared sizes from a zip's directory, and each operation
// refusing a package that would leave less than 64 MiB free (reported through the free-space
// hook) before writing anything.
#include "runtime/package_space.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "platform/test_hooks.h"
#include "runtime/launcher_package.h"
#include "runtime/package_extraction.h"
#include "runtime/zip_reader.h"
#include "tests/runtime/manifest_fixture.h"
#include "tests/support/runtime_fixture.h"
#include "tests/support/scoped_env.h"

namespace qortest {
namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t kMiB = 1024 * 1024;
constexpr std::uint64_t kFixtureTree = 19 + 1000 + 6;  // the three files of infozip.zip

std::string Fixture(const std::string& name) {
  return QOR_SOURCE_DIR "/tests/fixtures/zip/" + name;
}

constexpr char kRuntimeManifest[] = R"(<qormanifest>
  <platformpackagemap><plat platstring="linux-x64" package="rt64"/></platformpackagemap>
  <packagelist><package name="rt64" zippackage="rt64.zip" filehash="00"/></packagelist>
</qormanifest>)";

class PackageSpaceTest : public ManifestTest {
 protected:
  // Reports `mib` MiB free everywhere; false where the build has no test hooks.
  bool FreeSpace(const std::string& mib) {
    env_.Set("QOR_TEST_FREE_SPACE_MB", mib);
    return platform::TestHook(L"FREE_SPACE_MB").has_value();
  }

  void LoadRuntimeWith(const std::string& zipBytes) {
    WriteFile(storage + "rt64.zip", zipBytes);
    ASSERT_EQ(GetRuntimeManifest().Load(Put("rt.xml", kRuntimeManifest)), 0);
  }

  std::string CacheFolder() { return WideToUtf8(GetRuntimeManifest().GetCacheFolder()); }

  // What a refusal says after the operation's own line.
  std::wstring Cause(std::uint64_t needed, std::uint64_t freeMiB) {
    return L"Not enough free space to extract " + GetRuntimeManifest().GetZipPath() + L": " +
           std::to_wstring(needed) + L" bytes needed and 67108864 kept free, " +
           std::to_wstring(freeMiB * kMiB) + L" bytes free in " +
           GetRuntimeManifest().GetCacheFolder() + L"\n";
  }

  ScopedEnv env_;
};

TEST_F(PackageSpaceTest, DeclaredSizesComeFromTheDirectory) {
  const std::string big = BuildZip({{"big.bin", std::string(8 * kMiB, '\0')}, {"a/b.txt", "b"}});
  WriteFile(sandbox.work + "/big.zip", big);
  struct Case {
    std::string zip;
    int result;
    std::uint64_t total;
  };
  const Case cases[] = {
      {Fixture("infozip.zip"), ZIP_OK, kFixtureTree},
      {Fixture("bsdtar.zip"), ZIP_OK, kFixtureTree},
      {Fixture("zstd.zip"), ZIP_OK, kFixtureTree},
      {sandbox.work + "/big.zip", ZIP_OK, 8 * kMiB + 1},
      // No directory, sizes only in data descriptors: the entries' decoded bytes count.
      {Fixture("python_streamed.zip"), ZIP_OK, 9000 + 6},
      {Fixture("infozip_zip64_prefix.zip"), ZIP_OK, 22},
      {Fixture("empty.zip"), ZIP_OK, 0},
      // The directory's size, not the data's; nothing from a directory that cannot be read; a zip
      // without one past 2048 times its size.
      {Fixture("streamed_oversize.zip"), ZIP_OK, 1000},
      {Fixture("unlisted_disk1.zip"), ZIP_FORMAT_ERROR, 0},
      {Fixture("road_bzip2.zip"), ZIP_FORMAT_ERROR, 0},
      {Fixture("garbage.zip"), ZIP_FORMAT_ERROR, 0},
      {sandbox.work + "/missing.zip", ZIP_FORMAT_ERROR, 0},
  };
  for (const Case& c : cases) {
    std::uint64_t total = 99;
    EXPECT_EQ(SumDeclaredSizes(c.zip, total), c.result) << c.zip;
    EXPECT_EQ(total, c.total) << c.zip;
  }
}

TEST_F(PackageSpaceTest, PackageMustLeaveSixtyFourMiBFree) {
  if (!FreeSpace("0")) GTEST_SKIP() << "needs QOR_TEST_HOOKS";
  // 8 MiB of zeros packs small: only the declared size tells how much the disk must hold.
  LoadRuntimeWith(BuildZip({{"big.bin", std::string(8 * kMiB, '\0')}}));
  const std::wstring zipPath = GetRuntimeManifest().GetZipPath();
  ASSERT_LT(fs::file_size(WideToUtf8(zipPath)), kMiB);

  FreeSpace("71");
  log.Take();
  DeployRuntimePackage(context);
  EXPECT_EQ(log.Take(),
            L"Package deployed with error (-116): " + zipPath + L"\n" + Cause(8 * kMiB, 71));
  EXPECT_FALSE(fs::exists(CacheFolder()));

  FreeSpace("72");
  DeployRuntimePackage(context);
  EXPECT_NE(log.Take().find(L"Package deployed successfully: "), std::wstring::npos);
  EXPECT_EQ(fs::file_size(CacheFolder() + "big.bin"), 8 * kMiB);
}

TEST_F(PackageSpaceTest, ARefusalNamesTheWholeNeed) {
  if (!FreeSpace("12")) GTEST_SKIP() << "needs QOR_TEST_HOOKS";
  const std::string eight(8 * kMiB, '\0');
  LoadRuntimeWith(BuildZip({{"a.bin", eight}, {"b.bin", eight}, {"c.bin", eight}}));
  log.Take();
  DeployRuntimePackage(context);
  EXPECT_EQ(log.Take(), L"Package deployed with error (-116): " +
                            GetRuntimeManifest().GetZipPath() + L"\n" + Cause(24 * kMiB, 12));
}

TEST_F(PackageSpaceTest, EachOperationRefusesOnItsFailureRoad) {
  if (!FreeSpace("64")) GTEST_SKIP() << "needs QOR_TEST_HOOKS";
  LoadRuntimeWith(ReadFileBytes(Fixture("infozip.zip")));
  CWString message;
  EXPECT_EQ(SecureExtract(context, message), ZIP_WRITE_ERROR);
  EXPECT_EQ(message, L"Package deployed with error (-116, 112): " +
                         GetRuntimeManifest().GetZipPath() + L"\n" + Cause(kFixtureTree, 64));
  EXPECT_FALSE(fs::exists(CacheFolder()));

  VersionNumber version;
  version.Parse(L"12.5.0.1");
  context.requiredLauncherVersion = version;
  fs::copy_file(Fixture("infozip.zip"),
                WideToUtf8(context.GetStorageFolder() + GetLauncherPackageName(context)));
  EXPECT_EXIT(UnzipLauncherPackage(context), testing::ExitedWithCode(2),
              "Could not open .*\nNot enough free space to extract .*: 1025 bytes needed");
  EXPECT_FALSE(fs::exists(WideToUtf8(GetLauncherCacheFolder(context))));
}

}  // namespace
}  // namespace qortest
