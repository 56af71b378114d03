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

  // Runs the link with the window back end `ui` (a script's steps, or "none").
  RunResult Run(const std::string& ui) {
    EXPECT_TRUE(Serve());
    EnvList env = {{"QORC_FAKE_RECORD", Record()}};
    if (ui == "none") {
      env.emplace_back("QOR_TEST_UI", "none");
    } else {
      const std::string script = sandbox_.tmp + "/ui-script";
      WriteFile(script, ui);
      env.emplace_back("QOR_TEST_UI", "script:" + script);
    }
    const std::string link = "qor12://127.0.0.1:" + std::to_string(server_.HttpPort()) +
                             "/launch?param1=x&param2=" + built_.manifestMd5 +
                             "&requires=rt&protocol=H/user/token/login/sid";
    return RunLauncher(sandbox_, Edition::Main64, {link}, env);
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
    if (c.logLine != nullptr) EXPECT_NE(LogText().find(c.logLine), std::string::npos) << c.ui;
  }
}

}  // namespace
}  // namespace qortest
