// The module check after start-up, under a virtual display: a planted toolkit library that a
// loader variable would bring in with the window module is never loaded, and a library that
// loading the window module brings from outside the trusted places ends the run.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "launcher/module_check.h"
#include "platform/loaded_modules.h"
#include "platform/ui.h"
#include "platform/ui_script.h"
#include "tests/gui/gui_support.h"
#include "tests/support/fixture_server.h"
#include "tests/support/probe_record.h"
#include "tests/support/runtime_fixture.h"
#include "tests/support/sandbox.h"
#include "tests/support/scoped_env.h"
#include "tests/support/served_runtime.h"
#include "tests/support/utf16_text.h"

namespace qortest {
namespace {

namespace fs = std::filesystem;

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// An old manifest the link's digest does not match: the launcher asks whether to trust it,
// in a window when it can.
class PlantedToolkitGui : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!GuiAvailable()) GTEST_SKIP() << "needs a display and xdotool";
    ASSERT_TRUE(server_.Ready());
    ASSERT_TRUE(server_.Load("{" + RuntimeRoutes(sandbox_, built_) + "}"));
    planted_ = fs::canonical(sandbox_.root).string() + "/planted";
    fs::create_directory(planted_);
    // The probe under the toolkit's name: the window module needs a library of that name.
    fs::copy_file(QOR_MODULE_PROBE, planted_ + "/libgtk-3.so.0");
    fs::copy_file(QOR_MODULE_PROBE, planted_ + "/libplanted.so");
    fs::copy_file(QOR_MODULE_PROBE, sandbox_.work + "/libgtk-3.so.0");
  }

  RunResult RunWith(EnvList env) {
    fs::remove(marker_);
    for (const auto& setting : DisplayEnv(SnapshotFolder("planted")))
      if (setting.first != "QOR_TEST_UI") env.push_back(setting);
    env.emplace_back("QOR_PROBE_MARKER", marker_);
    // The loader reports each library it looks for on standard error.
    env.emplace_back("LD_DEBUG", "libs");
    return RunLauncher(sandbox_, Edition::Main64,
                       {RuntimeLink(server_.HttpPort(), std::string(32, '0'))}, env);
  }

  std::string LogText() const {
    return AsciiOfUtf16Le(ReadFileBytes(sandbox_.home + "/.qorc-webcache/qorlauncher.log"));
  }

  Sandbox sandbox_;
  FixtureServer server_;
  BuiltRuntime built_ = BuildRuntime({});
  std::string planted_;
  const std::string marker_ = sandbox_.root + "/probe-loaded";
};

TEST_F(PlantedToolkitGui, WindowModuleIsNotLoadedWhileAVariableNamesAnUntrustedFolder) {
  const struct {
    std::string variable;
    std::string value;
    std::string named;  // in the log line
  } cases[] = {
      {"LD_LIBRARY_PATH", "/usr/lib:" + planted_, planted_ + "/"},
      // An empty entry is the current folder, the sandbox's work folder here.
      {"LD_LIBRARY_PATH", "/usr/lib::/usr/lib", fs::canonical(sandbox_.work).string() + "/"},
      {"GTK_PATH", planted_, planted_ + "/"},
      {"GTK_MODULES", "gail:" + planted_ + "/libgtk-3.so.0", planted_ + "/libgtk-3.so.0"},
      {"GIO_EXTRA_MODULES", planted_, planted_ + "/"},
      {"GDK_PIXBUF_MODULE_FILE", planted_ + "/loaders.cache", planted_ + "/loaders.cache"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.variable + "=" + c.value);
    fs::remove(sandbox_.home + "/.qorc-webcache/qorlauncher.log");
    const RunResult result = RunWith({{c.variable, c.value}});
    // No window and no terminal: the question counts as No.
    EXPECT_EQ(result.exitCode, 5) << result.err;
    // Neither looked for nor run: the toolkit was never asked for.
    EXPECT_FALSE(Contains(result.err, "libgtk-3.so.0")) << result.err;
    EXPECT_FALSE(fs::exists(marker_)) << "the planted library was run";
    EXPECT_TRUE(Contains(LogText(), "Window module not loaded: " + c.variable + " names " +
                                        c.named +
                                        ", outside the folders trusted for libraries\r\n"))
        << LogText();
  }
  // Trusted places only: the window opens and its question is answered.
  fs::remove(sandbox_.home + "/.qorc-webcache/qorlauncher.log");
  const std::string snapshots = SnapshotFolder("planted-trusted");
  std::thread user([&] {
    ASSERT_TRUE(WaitForFile(snapshots + "/question-1.png"));
    EXPECT_EQ(ActOnWindow("Velantis Client Launcher", {{"key", "alt+n"}}), 0);
  });
  EnvList env = DisplayEnv(snapshots);
  env.emplace_back("LD_LIBRARY_PATH", "/usr/lib/x86_64-linux-gnu");
  const RunResult result = RunLauncher(
      sandbox_, Edition::Main64, {RuntimeLink(server_.HttpPort(), std::string(32, '0'))}, env);
  user.join();
  EXPECT_EQ(result.exitCode, 5) << result.err;
  EXPECT_TRUE(Contains(LogText(), "User decided to exit launch by not trusting site"));
  EXPECT_FALSE(Contains(LogText(), "Window module not loaded"));
}

// What loading the window module brings in is checked once it has run: here every library the
// toolkit needs counts as foreign, as one planted where the environment cannot show it would.
TEST(LoadedToolkitGui, ForeignLibraryBroughtByTheWindowModuleEndsTheRun) {
  if (!GuiAvailable()) GTEST_SKIP() << "needs a display and xdotool";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  ScopedEnv env;
  for (const auto& [name, value] : DisplayEnv(SnapshotFolder("foreign"))) env.Set(name, value);
  const auto openWindowModule = [] {
    TrustedModulePlaces places;
    std::vector<std::wstring> loaded;
    platform::ListLoadedModules(loaded);
    for (const std::wstring& module : loaded) places.knownModules.emplace_back(module);
    GuardLaterModuleLoads(places);
    platform::ResetUiBackEnd();
    platform::CurrentUiBackEnd();
  };
  EXPECT_EXIT(openWindowModule(), testing::ExitedWithCode(5),
              "QOR Client Launcher cannot start because of a fatal security issue\\.  The "
              "following DLL is not eligible to be loaded because it is not located in System "
              "folder\\.\n/usr/lib/");
}

}  // namespace
}  // namespace qortest
