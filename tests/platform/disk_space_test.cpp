// Free space of a folder's file system: asked of the nearest folder that exists, and the hook
// that reports a chosen amount.
#include "platform/disk_space.h"

#include <gtest/gtest.h>
#include <sys/statvfs.h>

#include <cstdint>
#include <fstream>
#include <string>

#include "platform/test_hooks.h"
#include "platform/text.h"
#include "tests/support/sandbox.h"
#include "tests/support/scoped_env.h"

namespace {

constexpr std::uint64_t kMiB = 1024 * 1024;

TEST(FreeSpaceBytes, FolderNotMadeYetReportsItsNearestParent) {
  qortest::Sandbox sandbox;
  qortest::ScopedEnv env;
  env.Unset("QOR_TEST_FREE_SPACE_MB");
  std::ofstream(sandbox.tmp + "/file") << "x";
  struct statvfs info {};
  ASSERT_EQ(statvfs(sandbox.tmp.c_str(), &info), 0);
  const std::uint64_t expected = static_cast<std::uint64_t>(info.f_bavail) * info.f_frsize;
  for (const std::string& path :
       {sandbox.tmp, sandbox.tmp + "/missing/deeper/", sandbox.tmp + "/file/x"}) {
    std::uint64_t bytes = 0;
    ASSERT_EQ(platform::FreeSpaceBytes(platform::DecodeUtf8(path), bytes), 0) << path;
    // Other tests write meanwhile: the same file system, not the same byte.
    EXPECT_NEAR(static_cast<double>(bytes), static_cast<double>(expected), 1024.0 * kMiB) << path;
  }
}

TEST(FreeSpaceBytes, HookReportsWholeMiB) {
  qortest::ScopedEnv env;
  env.Set("QOR_TEST_FREE_SPACE_MB", "5");
  if (!platform::TestHook(L"FREE_SPACE_MB")) GTEST_SKIP() << "needs QOR_TEST_HOOKS";
  std::uint64_t bytes = 0;
  EXPECT_EQ(platform::FreeSpaceBytes(L"/no/such/folder", bytes), 0);
  EXPECT_EQ(bytes, 5 * kMiB);
  env.Set("QOR_TEST_FREE_SPACE_MB", "5x");
  EXPECT_EQ(platform::FreeSpaceBytes(L"/no/such/folder", bytes), 0);
  EXPECT_NE(bytes, 5 * kMiB);
}

}  // namespace
