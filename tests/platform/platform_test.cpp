// The platform layer's process, environment, file and version facts.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/build_info.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/resources.h"
#include "platform/test_hooks.h"
#include "platform/text.h"
#include "tests/support/sandbox.h"

namespace {

// Each call's return code is checked together with the variable's visible state, read through
// platform::GetEnv and once directly through std::getenv.
TEST(PlatformTest, Environment) {
  EXPECT_EQ(platform::SetEnv("QOR_PLATFORM_TEST", "caf\xC3\xA9"), 0);
  EXPECT_EQ(platform::GetEnv("QOR_PLATFORM_TEST"), "caf\xC3\xA9");
  // Names are exact: another case is another variable.
  EXPECT_EQ(platform::GetEnv("qor_platform_test"), std::nullopt);
  // An empty value removes the variable rather than setting it empty.
  EXPECT_EQ(platform::SetEnv("QOR_PLATFORM_TEST", ""), 0);
  // Reading with std::getenv confirms that the removal reached the process environment itself.
  EXPECT_EQ(std::getenv("QOR_PLATFORM_TEST"), nullptr);
  // Removing a variable that is already absent still returns 0, so the removal can be repeated.
  EXPECT_EQ(platform::SetEnv("QOR_PLATFORM_TEST", ""), 0);
  // Three names are refused with code 87 and then not found: an empty name, a name containing '=',
  // and a name with an embedded NUL. The last is built with an explicit length of 3 so the NUL
  // stays in the string_view.
  for (const std::string_view name :
       {std::string_view(""), std::string_view("A=B"), std::string_view("A\0B", 3)}) {
    EXPECT_EQ(platform::SetEnv(name, "x"), 87) << name;
    EXPECT_EQ(platform::GetEnv(name), std::nullopt) << name;
  }
  // If "A=B" or "A\0B" had been cut at the '=' or the NUL, a variable named "A" would now exist.
  // Its absence shows that no prefix was set.
  EXPECT_EQ(std::getenv("A"), nullptr);
}

// TestHook(L"SAMPLE") returns the value of QOR_TEST_SAMPLE. Once SetEnv has emptied that variable,
// which removes it, the hook reads as absent.
TEST(PlatformTest, TestHooksReadTheirVariable) {
  ASSERT_EQ(platform::SetEnv("QOR_TEST_SAMPLE", "on"), 0);
  EXPECT_EQ(platform::TestHook(L"SAMPLE"), L"on");
  platform::SetEnv("QOR_TEST_SAMPLE", "");
  EXPECT_EQ(platform::TestHook(L"SAMPLE"), std::nullopt);
}

TEST(PlatformTest, FileTests) {
  qortest::Sandbox sandbox;
  const std::string file = sandbox.tmp + "/f";
  std::ofstream(file) << "x";
  std::filesystem::create_symlink(file, sandbox.tmp + "/link");
  // Widens each byte to one wchar_t, which gives the right path only while the path is ASCII.
  auto wide = [](const std::string& path) { return std::wstring(path.begin(), path.end()); };
  EXPECT_TRUE(platform::CanOpenForReading(wide(file)));
  // Only a regular file at the name itself counts, and a FIFO does not make the test wait.
  ASSERT_EQ(mkfifo((sandbox.tmp + "/fifo").c_str(), 0600), 0);
  // A symlink to a readable regular file still gives false, so the check does not follow a final
  // link.
  EXPECT_FALSE(platform::CanOpenForReading(wide(sandbox.tmp + "/link")));
  EXPECT_FALSE(platform::CanOpenForReading(wide(sandbox.tmp + "/fifo")));
  // A folder and a missing name both give false rather than an error.
  EXPECT_FALSE(platform::CanOpenForReading(wide(sandbox.tmp)));
  EXPECT_FALSE(platform::CanOpenForReading(wide(sandbox.tmp + "/missing")));
  EXPECT_TRUE(platform::IsRegularFile(wide(file)));
  EXPECT_FALSE(platform::IsRegularFile(wide(sandbox.tmp + "/link")));
  EXPECT_FALSE(platform::IsRegularFile(wide(sandbox.tmp)));

  // Execute permission joins read permission; a link at the name and its target stay as they are.
  auto mode = [](const std::string& path) {
    // lstat does not follow a final link. A failed call yields 0, a mode that no file created here
    // has.
    struct stat info {};
    return lstat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0u;
  };
  ASSERT_EQ(chmod(file.c_str(), 0640), 0);
  // The call through the link fails and the target keeps 0640, so MakeExecutable does not change
  // what a link points at.
  EXPECT_NE(platform::MakeExecutable(wide(sandbox.tmp + "/link")), 0);
  EXPECT_EQ(mode(file), 0640u);
  EXPECT_EQ(platform::MakeExecutable(wide(file)), 0);
  // Worked example: in 0640 the owner and the group can read, so each gains execute, giving 0640 |
  // 0110 = 0750. Others had no read permission and gain nothing.
  EXPECT_EQ(mode(file), 0750u);
  // A FIFO gives code 5 and a missing name gives code 2, where the link gave just some nonzero
  // code.
  EXPECT_EQ(platform::MakeExecutable(wide(sandbox.tmp + "/fifo")), 5);
  EXPECT_EQ(platform::MakeExecutable(wide(sandbox.tmp + "/missing")), 2);
}

TEST(PlatformTest, ProcessFacts) {
  const std::wstring path = platform::ExecutablePath();
  EXPECT_EQ(path.front(), L'/');
  // The path must be absolute and must name the running test binary, whose file name contains
  // platform_tests.
  EXPECT_NE(path.find(L"platform_tests"), std::wstring::npos);
  EXPECT_EQ(platform::ProcessId(), static_cast<int>(getpid()));
  EXPECT_EQ(platform::BuiltInVersion(), L"12.5.4.9877");
  EXPECT_EQ(platform::FindResourceString(1011), std::nullopt);
  // An id with no resource yields nullopt rather than an empty string.
  EXPECT_EQ(platform::FindResourceString(1014), L"Please provide Proxy user.");
}

}  // namespace

namespace {

TEST(PlatformTest, Utf16Units) {
  // Characters up to U+FFFF take one unit each and U+1F600 takes a surrogate pair, so the result
  // has four units.
  EXPECT_EQ(platform::EncodeUtf16(L"a\u00e9\U0001F600"), u"a\u00e9\U0001F600");
  // A lone low surrogate, 0xDC00, cannot be encoded and comes out as U+FFFD instead of being
  // copied.
  EXPECT_EQ(platform::EncodeUtf16(std::wstring(1, static_cast<wchar_t>(0xDC00))), u"\ufffd");
}

}  // namespace
