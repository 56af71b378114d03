// The token body from the prefix setting or the build's default prefix.
#include "server/token_body.h"

#include <gtest/gtest.h>

#include "qor_token_prefix.h"
#include "tests/support/launcher_settings.h"

namespace {

#if defined(QOR_TEST_HOOKS)
TEST(TokenBodyTest, PrefixFromTheSettingElseTheBuildDefault) {
  qortest::LauncherSettings hives;
  hives.Write("\"QORTokenPrefix\"=\"dummy-prefx\"\n");
  EXPECT_EQ(MakeTokenBody(L"alice@site"), L"dummy-prefxalice@site");
  EXPECT_EQ(MakeTokenBody(L""), L"dummy-prefx");
  hives.Write("");
  EXPECT_EQ(MakeTokenBody(L"alice@site"), CWString(kTokenPrefixBuildDefault) + L"alice@site");
}
#endif

}  // namespace
