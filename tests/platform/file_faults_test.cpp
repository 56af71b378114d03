// Injected file faults: the rule syntax, and a look-up that reads the variable at each call.
#include "platform/file_faults.h"

#include <gtest/gtest.h>

#include "tests/support/scoped_env.h"

namespace {

// Of the ten non-empty rules, only three survive. The path keeps every colon after the code
// ("/x:y:z"), and "@4096" sets atBytes. A code of 0, an empty op, a code that is not a number, an
// empty or missing path, an "@" with no number and the code 1000000000 each drop their rule.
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

// The first matching rule wins (code 5, not the later 32), paths must match exactly ("/f/" does
// not), and changing the variable changes the next answer.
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

}  // namespace
