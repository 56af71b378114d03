// The module check after start-up, under a virtual display: a planted toolkit library that a
// loader variable would bring in with the window module is never loaded (the launcher starts
// again without the entry, and the window opens), and a library that loading the window module
// brings from outside the trusted places ends the run.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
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
    // The probe under the names the toolkit and its drawing look for.
    for (const char* name : {"libgtk-3.so.0", "libplanted.so", "swrast_dri.so"}) {
      fs::copy_file(QOR_MODULE_PROBE, planted_ + "/" + name);
    }
    fs::copy_file(QOR_MODULE_PROBE, sandbox_.work + "/libgtk-3.so.0");
  }

  // A run with `env` added to the display's settings; when `answer`, a user answers the
  // window's question with No.
  RunResult RunWith(EnvList env, const std::string& snapshots, bool answer) {
    fs::remove(marker_);
    fs::remove(sandbox_.home + "/.qorc-webcache/qorlauncher.log");
    for (const auto& setting : DisplayEnv(snapshots)) env.push_back(setting);
    env.emplace_back("QOR_PROBE_MARKER", marker_);
    std::thread user([&] {
      if (!answer) return;
      ASSERT_TRUE(WaitForFile(snapshots + "/question-1.png"));
      EXPECT_EQ(ActOnWindow("Velantis Client Launcher", {{"key", "alt+n"}}), 0);
    });
    RunResult result = RunLauncher(sandbox_, Edition::Main64,
                                   {RuntimeLink(server_.HttpPort(), std::string(32, '0'))}, env);
    user.join();
    return result;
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

// A variable naming an untrusted place costs only that entry: the launcher starts again
// without it, says so, and the window opens with nothing planted run.
TEST_F(PlantedToolkitGui, UntrustedSearchEntriesAreLeftOutAndTheWindowOpens) {
  const struct {
    std::string variable;
    std::string value;
    std::string entry;  // as written
    std::string named;  // resolved, in the log line
  } cases[] = {
      {"LD_LIBRARY_PATH", "/usr/lib:" + planted_, planted_, planted_ + "/"},
      // An empty entry is the current folder, the sandbox's work folder here.
      {"LD_LIBRARY_PATH", "/usr/lib::/usr/lib", "", fs::canonical(sandbox_.work).string() + "/"},
      {"GTK_PATH", planted_, planted_, planted_ + "/"},
      {"GTK_MODULES", "gail:" + planted_ + "/libgtk-3.so.0", planted_ + "/libgtk-3.so.0",
       planted_ + "/libgtk-3.so.0"},
      {"GIO_EXTRA_MODULES", planted_, planted_, planted_ + "/"},
      {"GDK_PIXBUF_MODULE_FILE", planted_ + "/loaders.cache", planted_ + "/loaders.cache",
       planted_ + "/loaders.cache"},
      // Mesa's software driver, which the window's drawing loads.
      {"LIBGL_DRIVERS_PATH", planted_, planted_, planted_ + "/"},
  };
  int index = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.variable + "=" + c.value);
    const RunResult result = RunWith({{c.variable, c.value}},
                                     SnapshotFolder("planted-" + std::to_string(++index)), true);
    EXPECT_EQ(result.exitCode, 5) << result.err;
    EXPECT_FALSE(fs::exists(marker_)) << "the planted library was run";
    const std::string log = LogText();
    EXPECT_TRUE(Contains(log, "Started again without the entry \"" + c.entry + "\" of " +
                                  c.variable + ": " + c.variable + " names " + c.named +
                                  ", outside the folders trusted for libraries.\r\n"))
        << log;
    EXPECT_TRUE(Contains(log, "User decided to exit launch by not trusting site")) << log;
    EXPECT_FALSE(Contains(log, "Window module not loaded")) << log;
  }
}

// A restart marker set in the environment is not the launcher's own: whatever it holds, the
// launcher still starts again without the entry, the window opens, and the marker never
// reaches the log.
TEST_F(PlantedToolkitGui, APresetRestartMarkerDoesNotSwitchTheRestartOff) {
  const struct {
    const char* name;
    std::string marker;
  } cases[] = {
      {"empty", ""},
      {"forging a log line", "x\n[00000001::forged] Forged line\n"},
  };
  int index = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const RunResult result =
        RunWith({{"LD_LIBRARY_PATH", planted_}, {"QORLAUNCHER_LOADER_RESTART", c.marker}},
                SnapshotFolder("preset-marker-" + std::to_string(++index)), true);
    EXPECT_EQ(result.exitCode, 5) << result.err;
    EXPECT_FALSE(fs::exists(marker_)) << "the planted library was run";
    const std::string log = LogText();
    EXPECT_TRUE(Contains(log, "Started again without the entry \"" + planted_ + "\"")) << log;
    EXPECT_TRUE(Contains(log, "User decided to exit launch by not trusting site")) << log;
    EXPECT_FALSE(Contains(log, "Window module not loaded")) << log;
    EXPECT_FALSE(Contains(log, "orged")) << log;
  }
}

// A launcher that has started again once never does so twice: when the entry is still there
// (the test hook keeps it), the window module stays unloaded and the question counts as No.
TEST_F(PlantedToolkitGui, NoSecondRestartAndTheModuleStaysUnloaded) {
  const RunResult result =
      RunWith({{"LD_LIBRARY_PATH", planted_}, {"QOR_TEST_RESTART_KEEPS_ENTRIES", "1"}},
              SnapshotFolder("planted-again"), false);
  EXPECT_EQ(result.exitCode, 5) << result.err;
  EXPECT_FALSE(fs::exists(marker_)) << "the planted library was run";
  const std::string log = LogText();
  EXPECT_TRUE(Contains(log, "Window module not loaded: LD_LIBRARY_PATH names " + planted_ +
                                "/, outside the folders trusted for libraries\r\n"))
      << log;
  const std::string once = "Started again without the entry";
  ASSERT_TRUE(Contains(log, once)) << log;
  EXPECT_FALSE(Contains(log.substr(log.find(once) + 1), once)) << log;
  EXPECT_FALSE(Contains(log, "Could not start again")) << log;
}

// A module the toolkit's own settings file names, found through XDG_CONFIG_DIRS where no loader
// variable shows it, is judged as the toolkit loads it: the run ends before its code runs and
// before the window opens.
TEST_F(PlantedToolkitGui, ModuleNamedByTheToolkitSettingsIsRefusedBeforeItRuns) {
  const std::string settings = fs::canonical(sandbox_.root).string() + "/xdg";
  fs::create_directories(settings + "/gtk-3.0");
  const std::string evil = planted_ + "/libplanted.so";
  std::ofstream(settings + "/gtk-3.0/settings.ini") << "[Settings]\ngtk-modules=" << evil << "\n";
  const std::string snapshots = SnapshotFolder("planted-settings");
  EnvList env = DisplayEnv(snapshots);
  env.emplace_back("XDG_CONFIG_DIRS", settings);
  env.emplace_back("QOR_PROBE_MARKER", marker_);
  const std::string question = snapshots + "/question-1.png";
  // Should the window open all the same, a user answers No.
  std::atomic<bool> ended = false;
  std::thread user([&] {
    while (!ended && !fs::exists(question))
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (!ended) ActOnWindow("Velantis Client Launcher", {{"key", "alt+n"}});
  });
  const RunResult result = RunLauncher(
      sandbox_, Edition::Main64, {RuntimeLink(server_.HttpPort(), std::string(32, '0'))}, env);
  ended = true;
  user.join();
  EXPECT_EQ(result.exitCode, 5) << result.err;
  EXPECT_FALSE(fs::exists(marker_)) << "the planted module was run";
  EXPECT_FALSE(fs::exists(question)) << "the window opened";
  const std::string refusal =
      "QOR Client Launcher cannot start because of a fatal security issue.  The following DLL is "
      "not eligible to be loaded because it is not located in System folder.\n" +
      evil + "\n";
  EXPECT_TRUE(Contains(result.err, refusal)) << result.err;
  EXPECT_TRUE(Contains(LogText(), "not located in System folder.\r\n")) << LogText();
  EXPECT_TRUE(Contains(LogText(), "] " + evil + "\r\n")) << LogText();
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
