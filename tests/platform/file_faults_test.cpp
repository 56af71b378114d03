// Injected file faults: the rule syntax, and a look-up that reads the variable at each call.
#include "platform/file_faults.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/file_writer.h"
#include "platform/last_error.h"
#include "platform/text.h"
#include "tests/support/sandbox.h"
#include "tests/support/scoped_env.h"

namespace {

TEST(FileFaultsTest, RulesParsedAndMalformedOnesSkipped) {
  const auto faults = platform::ParseFileFaults(
      L"remove:32:/a/b;;rename:5:/x:y:z;rmdir:0:/zero;:5:/noop;write:28@4096:/w;"
      L"remove:abc:/bad;remove:5:;remove:5;write:28@:/nobytes;remove:1000000000:/big");
  ASSERT_EQ(faults.size(), 3u);
  EXPECT_EQ(faults[0].op, L"remove");
  EXPECT_EQ(faults[0].code, 32);
  EXPECT_FALSE(faults[0].atBytes.has_value());
  EXPECT_EQ(faults[0].path, L"/a/b");
  EXPECT_EQ(faults[1].op, L"rename");
  EXPECT_EQ(faults[1].path, L"/x:y:z");
  EXPECT_EQ(faults[2].op, L"write");
  EXPECT_EQ(faults[2].code, 28);
  EXPECT_EQ(faults[2].atBytes, 4096u);
  EXPECT_EQ(faults[2].path, L"/w");
}

TEST(FileFaultsTest, LookUpByOpAndExactPathReadAtEachCall) {
  qortest::ScopedEnv env;
  env.Set("QOR_TEST_FILE_FAULTS", "rmdir:145:/f;remove:5:/f;remove:32:/f");
  const auto found = platform::FindFileFault(platform::kFaultRemove, L"/f");
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(found->code, 5);
  EXPECT_FALSE(platform::FindFileFault(platform::kFaultRemove, L"/f/").has_value());
  EXPECT_FALSE(platform::FindFileFault(platform::kFaultRename, L"/f").has_value());
  env.Set("QOR_TEST_FILE_FAULTS", "rename:17:/f");
  EXPECT_EQ(platform::FindFileFault(platform::kFaultRename, L"/f")->code, 17);
  EXPECT_FALSE(platform::FindFileFault(platform::kFaultRemove, L"/f").has_value());
}

// A folder's rule reaches every file below it, not a sibling sharing its name's start; its byte
// budget counts across files.
TEST(FileFaultsTest, WritesBelowAFolderFailOnceTheirBudgetIsSpent) {
  qortest::Sandbox sandbox;
  const std::string folder = sandbox.tmp + "/cache";
  std::filesystem::create_directories(folder);
  std::filesystem::create_directories(folder + "2");
  qortest::ScopedEnv env;
  env.Set("QOR_TEST_FILE_FAULTS", "write:112@10:" + folder);
  const auto writer = [](const std::string& path) {
    int error = 0;
    platform::FileWriter file =
        platform::FileWriter::CreatePrivate(platform::DecodeUtf8(path), error);
    EXPECT_EQ(error, 0) << path;
    return file;
  };
  platform::FileWriter first = writer(folder + "/a");
  EXPECT_EQ(first.Write("123456"), 6);
  platform::FileWriter sibling = writer(folder + "2/a");
  EXPECT_EQ(sibling.Write(std::string(64, 'x')), 64);
  platform::FileWriter second = writer(folder + "/b");
  EXPECT_EQ(second.Write("123456"), -1);
  EXPECT_EQ(platform::LastError(), 112);

  env.Set("QOR_TEST_FILE_FAULTS", "write:28:" + folder + "/c");
  platform::FileWriter halved = writer(folder + "/c");
  EXPECT_EQ(halved.Write("1234"), -1);
  EXPECT_EQ(platform::LastError(), 28);
}

}  // namespace
