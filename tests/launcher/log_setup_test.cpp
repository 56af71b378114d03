// Log set-up: the file beside the cache, the prefix and the start banner; leveled messages.
#include "launcher/log_setup.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "context/launcher_context.h"
#include "foundation/log_write.h"
#include "platform/process.h"
#include "tests/support/sandbox.h"
#include "tests/support/text_shape.h"
#include "tests/support/utf16_text.h"

namespace {

class LogSetupTest : public testing::Test {
 protected:
  LogSetupTest() : saved(g_LogWrite) {
    folder = box.home + "/.qorc-webcache/";
    context.configStorageFolder = CWString(folder.c_str());
    context.binaryStorageFolder = context.configStorageFolder;
    context.modulePath = L"/opt/q/QorLauncher";
  }
  ~LogSetupTest() override { g_LogWrite = saved; }

  LogWrite saved;
  qortest::Sandbox box;
  std::string folder;
  LauncherContext context;
};

TEST_F(LogSetupTest, InitLogWritesTheBannerToTheLowerCaseName) {
  InitLog(context);
  EXPECT_EQ(g_LogWrite.path, CWString((folder + "qorlauncher.log").c_str()));
  struct stat info;
  ASSERT_EQ(stat(folder.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);

  char pid[16];
  std::snprintf(pid, sizeof pid, "%08d", platform::ProcessId());
  std::string prefix = "[";
  prefix.append(pid).append("::").append(qortest::kTimestampShape).append("] ");
  const std::string banner = prefix + "Velantis Client Launcher Starting pid [" + pid + "] at " +
                             std::string(qortest::kTimeTextShape) + "\n" + prefix +
                             std::string(31, '=') + "\n";
  const std::string text =
      qortest::AsciiOfUtf16Le(qortest::ReadFileBytes(folder + "qorlauncher.log"));
  EXPECT_TRUE(qortest::MatchesShape(text, banner)) << text;
}

TEST_F(LogSetupTest, LogHonoursTheLevel) {
  InitLog(context);
  g_LogWrite.prefix.clear();
  const std::string log = folder + "qorlauncher.log";
  const size_t before = qortest::ReadFileBytes(log).size();
  EXPECT_EQ(Log(10, L"%s\n", L"verbose"), 10);
  EXPECT_EQ(qortest::ReadFileBytes(log).size(), before);
  EXPECT_EQ(Log(1, L"%s\n", L"one\ntwo"), 20);
  EXPECT_EQ(qortest::AsciiOfUtf16Le(qortest::ReadFileBytes(log).substr(before)), "one\r\ntwo\r\n");
}

TEST_F(LogSetupTest, LevelZeroMakesTheFolderButNoLog) {
  g_LogWrite.level = 0;
  InitLog(context);
  struct stat info;
  EXPECT_EQ(stat(folder.c_str(), &info), 0);
  EXPECT_NE(stat((folder + "qorlauncher.log").c_str(), &info), 0);
}

}  // namespace
