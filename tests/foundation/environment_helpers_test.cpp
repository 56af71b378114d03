// Environment variables as wide text, and the user's profile folder.
#include "foundation/environment_helpers.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/support/sandbox.h"
#include "tests/support/scoped_env.h"

namespace {

// The value goes into the environment in its UTF-8 form and reads back as the same wide text.
// Names are case-sensitive, and setting an empty value removes the variable.
TEST(EnvironmentHelpersTest, SetReadRemoveAndRefusedNames) {
  qortest::ScopedEnv env;
  env.Unset("QOR_T_ENV").Unset("qor_t_env");
  SetEnvString(L"QOR_T_ENV", L"caf\u00e9");
  EXPECT_EQ(GetEnvString(L"QOR_T_ENV"), L"caf\u00e9");
  EXPECT_STREQ(std::getenv("QOR_T_ENV"), "caf\xC3\xA9");
  EXPECT_EQ(GetEnvString(L"qor_t_env"), L"");
  SetEnvString(L"QOR_T_ENV", L"");
  EXPECT_EQ(std::getenv("QOR_T_ENV"), nullptr);
  EXPECT_EQ(GetEnvString(L"QOR_T_ENV"), L"");

  // A name holding "=" or NUL is refused whole, never cut short.
  env.Set("QOR_T_CUT", "kept");
  // Both names begin with QOR_T_CUT. A name trimmed at the NUL or at the '=' would therefore
  // overwrite the variable set just above, which must still read "kept".
  SetEnvString(CWString(std::wstring(L"QOR_T_CUT\0X", 11)), L"changed");
  SetEnvString(L"QOR_T_CUT=X", L"changed");
  EXPECT_STREQ(std::getenv("QOR_T_CUT"), "kept");
  EXPECT_EQ(GetEnvString(CWString(std::wstring(L"QOR_T_CUT\0X", 11))), L"");
  EXPECT_EQ(GetEnvString(L""), L"");
}

// USERPROFILE is used when set, otherwise HOME. Trailing slashes are reduced to exactly one, and
// "/" stays "/".
TEST(EnvironmentHelpersTest, ProfileFolderHasExactlyOneTrailingSlash) {
  qortest::Sandbox box;
  qortest::ScopedEnv env;
  const struct {
    const char* userProfile;  // null: unset
    const char* home;
    CWString folder;
  } cases[] = {
      {"/profiles/me", "/home/x", L"/profiles/me/"},
      {"/profiles/me//", "/home/x", L"/profiles/me/"},
      {"/", "/home/x", L"/"},
      {nullptr, "/home/x/", L"/home/x/"},
  };
  for (const auto& c : cases) {
    if (c.userProfile) {
      env.Set("USERPROFILE", c.userProfile);
    } else {
      env.Unset("USERPROFILE");
    }
    env.Set("HOME", c.home);
    EXPECT_EQ(GetUserProfileFolder(), c.folder) << (c.userProfile ? c.userProfile : "unset");
  }
}

}  // namespace
