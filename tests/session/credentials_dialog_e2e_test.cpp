// A 407 met during a link's launch, end to end: the credentials window (scripted) confirms and
// the manifest is fetched again, Escape ends the run, and without display or terminal the
// dialog is taken as Cancel.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/test_hooks.h"
#include "tests/support/fixture_server.h"
#include "tests/support/probe_record.h"
#include "tests/support/runtime_fixture.h"
#include "tests/support/sandbox.h"
#include "tests/support/scoped_env.h"
#include "tests/support/test_signing.h"
#include "tests/support/utf16_text.h"

namespace qortest {
namespace {

namespace fs = std::filesystem;

const char kSecret[] = "pr0xy-s3cret";

class CredentialsDialogE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    ScopedEnv env;
    env.Set("QOR_TEST_UI", "none");
    if (!platform::TestHook(L"UI")) GTEST_SKIP() << "needs QOR_TEST_HOOKS";
    ASSERT_TRUE(server_.Ready());
    fs::create_directories(Served());
    WriteFile(Served() + "rt.xml", built_.manifest);
    WriteFile(Served() + "rt.zip", built_.zip);
  }

  // The manifest answers 407 once, then itself.
  bool Serve() {
    return server_.Reset() &&
           server_.Load(
               R"({"/qor/packages/rt.xml": {"replies": [{"status": 407, "headers": [)"
               R"(["Proxy-Authenticate", "Basic realm=\"p\""]], "body": "proxy says no"}], )"
               R"("default": {"body_file": ")" +
               Served() + R"(rt.xml"}}, "/qor/packages/rt.zip": {"default": {"body_file": ")" +
               Served() + R"(rt.zip"}}})");
  }

  std::string Served() const { return sandbox_.root + "/served/"; }
  std::string Record() const { return sandbox_.tmp + "/qorc-record"; }
  std::string LogText() const {
    return AsciiOfUtf16Le(ReadFileBytes(sandbox_.home + "/.qorc-webcache/qorlauncher.log"));
  }
  size_t ManifestGets() {
    size_t n = 0;
    for (const RecordedRequest& request : server_.Requests()) {
      if (request.path == "/qor/packages/rt.xml") ++n;
    }
    return n;
  }

  std::string Link() const {
    return "qor12://127.0.0.1:" + std::to_string(server_.HttpPort()) +
           "/launch?param1=x&param2=" + built_.manifestMd5 +
           "&requires=rt&protocol=H/user/token/login/sid";
  }

  // Runs the link with the window back end `ui` (a script's steps, "none", or "" to choose by
  // the environment).
  RunResult Run(const std::string& ui, EnvList env = {}, const std::string& typed = "",
                Input input = Input::Pipe, const std::string& program = "") {
    EXPECT_TRUE(Serve());
    env.emplace_back("QORC_FAKE_RECORD", Record());
    if (ui == "none") {
      env.emplace_back("QOR_TEST_UI", "none");
    } else if (!ui.empty()) {
      const std::string script = sandbox_.tmp + "/ui-script";
      WriteFile(script, ui);
      env.emplace_back("QOR_TEST_UI", "script:" + script);
    }
    if (!program.empty()) return RunProgram(sandbox_, program, {Link()}, env, typed, input);
    return RunLauncher(sandbox_, Edition::Main64, {Link()}, env, typed, input);
  }

  Sandbox sandbox_;
  FixtureServer server_;
  BuiltRuntime built_ = BuildRuntime({});
};

TEST_F(CredentialsDialogE2E, ConfirmedCredentialsRetryTheManifest) {
  const RunResult result =
      Run(std::string("type 1004 proxyuser\nkey Tab\ntype 1006 ") + kSecret + "\nkey Enter\n");
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_TRUE(ParseQorcRecord(AwaitFile(Record())).present);
  EXPECT_EQ(ManifestGets(), 2u);
  const std::string log = LogText();
  EXPECT_NE(log.find("HTTP 407"), std::string::npos);
  for (const std::string& text : {result.out, result.err, log}) {
    EXPECT_EQ(text.find(kSecret), std::string::npos);
  }
}

TEST_F(CredentialsDialogE2E, CancelOrNoWayToAskEndsTheRun) {
  const struct {
    const char* ui;
    const char* logLine;
  } cases[] = {
      {"key Escape\n", nullptr},
      {"none", "Credentials dialog not shown (no display and no terminal); taken as Cancel."},
  };
  for (const auto& c : cases) {
    const RunResult result = Run(c.ui);
    EXPECT_EQ(result.exitCode, 2) << c.ui << result.err;
    EXPECT_EQ(ManifestGets(), 1u) << c.ui;
    EXPECT_FALSE(fs::exists(Record())) << c.ui;
    if (c.logLine != nullptr) {
      EXPECT_NE(LogText().find(c.logLine), std::string::npos) << c.ui;
    }
  }
}

TEST_F(CredentialsDialogE2E, DisplayThatDoesNotOpenFallsBackToTheTerminal) {
  const RunResult result = Run("", {{"DISPLAY", ":97531"}}, "proxyuser\npw\n", Input::Terminal);
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_NE(result.err.find("Please provide credentials to the Proxy Server.\nUsername: "),
            std::string::npos)
      << result.err;
  EXPECT_EQ(ManifestGets(), 2u);
  EXPECT_NE(LogText().find("Display cannot be opened"), std::string::npos);
  EXPECT_EQ(result.err.find("Gtk-"), std::string::npos);  // toolkit messages go to the log
}

TEST_F(CredentialsDialogE2E, LauncherWithoutItsWindowModuleTakesCancel) {
  const std::string copy = sandbox_.root + "/bare/qorlauncher";
  fs::create_directories(sandbox_.root + "/bare");
  fs::copy_file(LauncherPath(Edition::Main64), copy);
  fs::permissions(copy, fs::perms::owner_all);
  const RunResult result = Run("", {{"DISPLAY", ":97531"}}, "", Input::Pipe, copy);
  EXPECT_EQ(result.exitCode, 2) << result.err;
  const std::string log = LogText();
  EXPECT_NE(log.find("Window module not loaded: "), std::string::npos) << log;
  EXPECT_NE(log.find("Credentials dialog not shown (no display and no terminal)"),
            std::string::npos);
}

}  // namespace
}  // namespace qortest
