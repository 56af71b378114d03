// The launcher package's download: the package into the storage folder, the failure text with
// masked URLs, the run's end with the download's own result, and storage that cannot be made.
#include "session/launcher_package_download.h"

#include <gtest/gtest.h>

#include "foundation/file_checks.h"
#include "platform/text.h"
#include "runtime/launcher_package.h"
#include "server/credential_masking.h"
#include "tests/server/http_fixture.h"

namespace qortest {
namespace {

constexpr char kPackage[] = "qorlauncher-99.1.2.3-linux-all.zip";

class LauncherPackageDownloadTest : public HttpFixtureTest {
 protected:
  void SetUp() override {
    HttpFixtureTest::SetUp();
    LauncherContext& context = Context();
    context.binaryStorageFolder = CWString(box_.data + "/storage/");
    context.configStorageFolder = CWString(box_.config + "/");
    context.launcherPlatform = L"linux-all";
    context.requiredLauncherVersion.Parse(L"99.1.2.3");
    // A link's site URL may carry a user and password.
    const std::string site = server_.HttpUrl("/qor");
    context.siteUrl = CWString("http://user:secret@" + site.substr(7));
  }
  std::string Target() const { return box_.data + "/storage/" + kPackage; }
};

TEST_F(LauncherPackageDownloadTest, PackageLandsInTheStorageFolder) {
  ASSERT_TRUE(server_.Load(std::string(R"({"/qor/packages/launcher/)") + kPackage +
                           R"(": {"default": {"body": "zip bytes"}}})"));
  EXPECT_EQ(DownloadLauncherPackage(Context(), true), 0);
  EXPECT_EQ(ReadFileBytes(Target()), "zip bytes");
  // The cache folder appears only when the package is unpacked whole.
  EXPECT_FALSE(DirectoryExists(GetLauncherCacheFolder(Context())));
}

TEST_F(LauncherPackageDownloadTest, FailureIsShownMaskedAndReturnsTheLibraryCode) {
  const CWString url = CWString(server_.HttpUrl("/qor/packages/launcher/")) + CWString(kPackage);
  const std::string masked =
      platform::EncodeUtf8(UrlForLog(Context(), CWString("http://user:secret@") + url.substr(7)));
  // A command line says why too: "(Failed)" alone would follow.
  for (const bool commandLine : {false, true}) {
    Context().commandLineMode = commandLine;
    testing::internal::CaptureStderr();
    EXPECT_EQ(DownloadLauncherPackage(Context(), false), 22);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "\nFail to download QOR Launcher package file! [" + masked + ", " + masked +
                  "] Error code: 22\nThe transfer ended with HTTP status 404.\n\n")
        << commandLine;
    const std::wstring logged = log_.Take();
    EXPECT_NE(logged.find(L"Error code: 22\n"), std::wstring::npos) << commandLine;
    EXPECT_EQ(logged.find(L"secret"), std::wstring::npos) << commandLine;
  }
  EXPECT_EQ(masked.find("secret"), std::string::npos);
  EXPECT_EQ(ReadFileBytes(Target()), "");
}

TEST_F(LauncherPackageDownloadTest, FailureEndsTheRunWithTheDownloadsResult) {
  EXPECT_EXIT(DownloadLauncherPackage(Context(), true), testing::ExitedWithCode(22),
              "Fail to download QOR Launcher package file!");
}

TEST_F(LauncherPackageDownloadTest, StorageThatCannotBeMadeEndsTheRunWith2) {
  Context().binaryStorageFolder = CWString(box_.data + "/missing/storage/");
  for (const bool commandLine : {false, true}) {
    Context().commandLineMode = commandLine;
    EXPECT_EXIT(DownloadLauncherPackage(Context(), true), testing::ExitedWithCode(2),
                "Unable to access Binary Storage directory .*/missing/storage/\n"
                "Unable to update launcher without Binary Storage folder.")
        << commandLine;
  }
}

}  // namespace
}  // namespace qortest
