// Storage folders: creation, and the end of the run when a needed one cannot be made.
#include "session/storage_folders.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "context/launcher_context.h"
#include "foundation/log_write.h"
#include "tests/support/sandbox.h"

namespace {

class StorageFoldersTest : public testing::Test {
 protected:
  // Saves the global log level and sets it to 0 for the test; the destructor restores it for later
  // tests.
  StorageFoldersTest() : savedLevel(g_LogWrite.level) { g_LogWrite.level = 0; }
  ~StorageFoldersTest() override { g_LogWrite.level = savedLevel; }

  // A path below the sandbox's work folder, as launcher text.
  CWString In(const std::string& name) const { return CWString((box.work + name).c_str()); }

  int savedLevel;
  qortest::Sandbox box;
  LauncherContext context;
};

TEST_F(StorageFoldersTest, CreatesBothFoldersAndAcceptsExistingOnes) {
  context.configStorageFolder = In("/config/");
  context.binaryStorageFolder = In("/binary/");
  EnsureStorageFolders(context, true, L"");
  // A second call on folders that already exist must also succeed.
  EnsureStorageFolders(context, true, L"");
  struct stat info;
  ASSERT_EQ(stat((box.work + "/config").c_str(), &info), 0);
  // Each folder is created owner-only, mode 0700.
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  ASSERT_EQ(stat((box.work + "/binary").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST_F(StorageFoldersTest, SecureLaunchUsesTheInstallationFolder) {
  context.configStorageFolder = In("/config/");
  context.binaryStorageFolder = In("/binary/");
  context.installDir = In("/install/");
  // Forced secure launch makes the installation folder instead of the binary storage folder.
  context.secureLaunchMode = SECURE_LAUNCH_FORCED;
  EnsureStorageFolders(context, true, L"");
  struct stat info;
  EXPECT_EQ(stat((box.work + "/install").c_str(), &info), 0);
  EXPECT_NE(stat((box.work + "/binary").c_str(), &info), 0);
}

TEST_F(StorageFoldersTest, MissingStorageFolderMattersOnlyWhenNeeded) {
  context.configStorageFolder = In("/config/");
  // A name from the settings is shown with its control characters escaped.
  context.binaryStorageFolder = In("/missing\x1b/binary/");
  // Not needed: the failure is tolerated. Needed: the run exits with 2 and the caller's text
  // follows the message.
  EnsureStorageFolders(context, false, L"");
  EXPECT_EXIT(
      EnsureStorageFolders(context, true, L"Need it."), testing::ExitedWithCode(2),
      "^\nUnable to access Binary Storage directory .*/missing\\\\x1B/binary/\nNeed it.\n$");
}

TEST_F(StorageFoldersTest, MissingConfigFolderEndsTheRun) {
  context.configStorageFolder = In("/missing/config/");
  context.binaryStorageFolder = In("/binary/");
  // A config folder that cannot be made ends the run even when nothing else is needed.
  EXPECT_EXIT(EnsureStorageFolders(context, false, L""), testing::ExitedWithCode(2),
              "^\nUnable to create Config/Log directory .*/missing/config/\n\n$");
}

}  // namespace
