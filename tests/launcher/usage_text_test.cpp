// The usage text against its golden files, the error names and the result printer's streams.
#include "launcher/usage_text.h"

#include <gtest/gtest.h>

#include <string>

#include "context/result_text.h"
#include "launcher/launch_param_error.h"
#include "tests/support/sandbox.h"

namespace {

std::string Golden(const char* name) {
  return qortest::ReadFileBytes(std::string(QOR_SOURCE_DIR) + "/tests/fixtures/usage/" + name);
}

TEST(UsageTextTest, BuildUsageTextFollowsTheFlagAndTheEdition) {
  const std::string versionLine = "Velantis Client Launcher Version 12.5.4.9877\n";
  EXPECT_EQ(BuildUsageText(true, platform::Edition::Main64), Golden("qorlauncher.txt"));
  EXPECT_EQ(BuildUsageText(true, platform::Edition::Compat32), Golden("qorlauncherl.txt"));
  EXPECT_EQ(BuildUsageText(false, platform::Edition::Main64), versionLine);
  EXPECT_EQ(BuildUsageText(false, platform::Edition::Compat32), versionLine);
  // Without the setting the usage is shown.
  EXPECT_EQ(GetUsageText(), BuildUsageText(true, platform::GetEdition()));
}

TEST(UsageTextTest, LaunchParamErrorNames) {
  const char* const names[] = {"",
                               "ERROR_URL",
                               "ERROR_ACTION",
                               "ERROR_PROFILEID",
                               "ERROR_TOKEN",
                               "ERROR_CURL",
                               "ERROR_BASICAUTH_EMPTY",
                               "",
                               "ERROR_SESSIONID",
                               "",
                               "ERROR_PROXYAUTH_EMPTY",
                               "",
                               "ERROR_PROXYHOST_INVALID",
                               "ERROR_LAUNCHERPROXYHOST_INVALID",
                               "ERROR_AUTOREGISTER_FULLNAME_EMPTY",
                               "ERROR_AUTOREGISTER_EMAIL_EMPTY",
                               "ERROR_VERSION_EMPTY",
                               "ERROR_KEYAUTH_INVALID",
                               "ERROR_HEADERAUTH_INVALID",
                               "ERROR_PROXYHEADERAUTH_INVALID",
                               ""};
  EXPECT_STREQ(LaunchParamErrorName(-1), "");
  for (int code = 0; code <= 20; ++code) {
    EXPECT_STREQ(LaunchParamErrorName(code), names[code]) << code;
  }
}

TEST(UsageTextTest, PrintResultTextPicksTheStream) {
  const struct {
    int code;
    const wchar_t* text;
    const char* out;
    const char* err;
  } cases[] = {{0, L"x", "\nx\n", ""},
               {0, L"", "\n\n", ""},
               {1, L"x", "", "\nx\n"},
               {1, L"", "", "\n\n"},
               {-7, L"\u00e9 100%d", "", "\n\xC3\xA9 100%d\n"}};
  for (const auto& c : cases) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const int result = PrintResultText(c.code, c.text);
    const std::string err = testing::internal::GetCapturedStderr();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(result, 0);
    EXPECT_EQ(out, c.out) << c.code;
    EXPECT_EQ(err, c.err) << c.code;
  }
}

}  // namespace
