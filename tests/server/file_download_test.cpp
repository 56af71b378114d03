// A download without a handle.
#include "server/file_download.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/sandbox.h"
#include "tests/support/scoped_context.h"

namespace {

namespace fs = std::filesystem;

TEST(DownloadToFile, WithoutAHandleDoesNothing) {
  qortest::Sandbox box;
  const qortest::ScopedLauncherContext freshContext;
  long status = 99;
  EXPECT_EQ(DownloadToFile(L"http://127.0.0.1:1/x", CWString(box.work + "/x"), status), 0);
  EXPECT_EQ(status, 0);
  EXPECT_FALSE(fs::exists(box.work + "/x"));
}

}  // namespace
