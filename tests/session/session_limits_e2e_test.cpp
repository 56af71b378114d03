// The launcher's limits end to end: a site URL of another scheme reads nothing, a stalled or
// dripping server ends the run with its usual failure (time-outs shortened through their hooks), a
// disk without room refuses the package; after each, a run against a healthy server starts the
// client.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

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

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

class SessionLimitsE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server_.Ready());
    fs::create_directories(Served() + "packages");
    WriteFile(Served() + "packages/rt.xml", built_.manifest);
    WriteFile(Served() + "packages/rt.zip", built_.zip);
  }

  std::string Served() const { return sandbox_.root + "/served/"; }
  std::string Storage() const { return sandbox_.home + "/.qorc-webcache/"; }
  std::string Record() const { return sandbox_.tmp + "/qorc-record"; }
  std::string LogText() const {
    return AsciiOfUtf16Le(ReadFileBytes(Storage() + "qorlauncher.log"));
  }

  // False where the build has no test hooks, so the launcher would not read `name` either.
  static bool HasHook(const std::string& name) {
    ScopedEnv env;
    env.Set("QOR_TEST_" + name, "1");
    return platform::TestHook(std::wstring(name.begin(), name.end())).has_value();
  }

  // The files below the storage folder that hold `bytes`.
  std::vector<std::string> StorageFilesHolding(const std::string& bytes) const {
    std::vector<std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(Storage())) {
      if (entry.is_regular_file() && Contains(ReadFileBytes(entry.path()), bytes)) {
        found.push_back(entry.path());
      }
    }
    return found;
  }

  // The reply of each package path: a scripted one, else the healthy file.
  void Serve(const std::string& manifestReply = "", const std::string& zipReply = "") {
    const auto reply = [&](const std::string& scripted, const char* name) {
      return scripted.empty()
                 ? R"({"status": 200, "body_file": ")" + Served() + "packages/" + name + "\"}"
                 : scripted;
    };
    ASSERT_TRUE(server_.Load(
        R"({"/qor/packages/rt.xml": {"default": )" + reply(manifestReply, "rt.xml") +
        R"(}, "/qor/packages/rt.zip": {"default": )" + reply(zipReply, "rt.zip") + "}}"));
  }

  RunResult Run(const std::string& siteUrl = "", EnvList env = {}) {
    env.emplace_back("QORC_FAKE_RECORD", Record());
    fs::remove(Record());
    const std::string link = "qor12://127.0.0.1:" + std::to_string(server_.HttpPort()) +
                             "/launch?param1=x&param2=" + built_.manifestMd5 + "&requires=rt" +
                             (siteUrl.empty() ? "" : "&qor_suri=" + siteUrl) +
                             "&protocol=H/user/token/login/sid";
    return RunLauncher(sandbox_, Edition::Main64, {link}, env);
  }

  // A run against the healthy server starts the client, whatever the last run left behind.
  void ExpectHealthyRunStartsTheClient() {
    Serve();
    const RunResult result = Run();
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_TRUE(ParseQorcRecord(AwaitFile(Record())).present);
  }

  Sandbox sandbox_;
  FixtureServer server_;
  BuiltRuntime built_ = BuildRuntime({});
};

TEST_F(SessionLimitsE2E, FaultedRunsEndWithTheirFailureAndTheNextRunStartsTheClient) {
  if (!HasHook("TRANSFER_TIMEOUTS_S")) GTEST_SKIP() << "needs QOR_TEST_HOOKS";
  const EnvList shortTimeouts = {{"QOR_TEST_TRANSFER_TIMEOUTS_S", "1"},
                                 {"QOR_TEST_REPLY_DEADLINE_S", "3"}};
  const std::string silentSite = "http://127.0.0.1:" + std::to_string(server_.SilentPort());
  struct Case {
    const char* name;
    std::string siteUrl;
    std::string manifestReply, zipReply;
    int exitCode;
    std::string errText;  // on standard error
  };
  const Case cases[] = {
      // A failed manifest download ends the run with its cause.
      {"site URL on file://", "file://" + Served(), "", "", 2,
       "Error code: 1\nProtocol \"file\" not supported"},
      {"silent site", silentSite, "", "", 2, "Error code: 28\n"},
      {"package request never answered", "", "", R"({"hold": true})", 2,
       "Fail to download a valid ZIP " + Storage() + "rt.zip for runtime rt"},
      {"package one byte every two seconds", "", "",
       R"({"body": "PK\u0003\u0004 trickled", "trickle": 2})", 2,
       "Fail to download a valid ZIP " + Storage() + "rt.zip for runtime rt"},
      // A package has no deadline, but a drip stays below the speed floor.
      {"package dripping two bytes a second", "", "", R"({"body": "PK", "drip": 1})", 2,
       "Fail to download a valid ZIP " + Storage() + "rt.zip for runtime rt"},
      {"manifest dripping fast without end", "",
       R"({"body": ")" + std::string(4096, 'm') + R"(", "drip": 0.25})", "", 2, "Error code: 28\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(Storage());
    Serve(c.manifestReply, c.zipReply);
    const RunResult result = Run(c.siteUrl, shortTimeouts);
    EXPECT_EQ(result.exitCode, c.exitCode) << result.err;
    EXPECT_TRUE(Contains(result.err, c.errText)) << result.err;
    EXPECT_FALSE(ParseQorcRecord(ReadFileBytes(Record())).present);
    // The site's manifest reached no file of the storage folder, not even a download error file.
    if (!c.siteUrl.empty()) {
      EXPECT_EQ(StorageFilesHolding(built_.manifest), std::vector<std::string>{});
    }
    ExpectHealthyRunStartsTheClient();
  }
}

TEST_F(SessionLimitsE2E, PackageWithoutRoomIsNotExtracted) {
  if (!HasHook("FREE_SPACE_MB")) GTEST_SKIP() << "needs QOR_TEST_HOOKS";
  Serve();
  // The package already lies there: a download would stop at the same floor before extraction.
  fs::create_directories(Storage());
  WriteFile(Storage() + "rt.zip", built_.zip);
  const RunResult result = Run("", {{"QOR_TEST_FREE_SPACE_MB", "64"}});
  EXPECT_EQ(result.exitCode, 13);
  EXPECT_TRUE(Contains(result.err, "Fail to validate the runtime files in " + Storage() +
                                       "rt.zip-cache/ for runtime rt"))
      << result.err;
  EXPECT_TRUE(Contains(LogText(), "Not enough free space to extract " + Storage() + "rt.zip: "));
  std::vector<std::string> extracted;
  if (fs::exists(Storage() + "rt.zip-cache")) {
    for (const auto& entry : fs::recursive_directory_iterator(Storage() + "rt.zip-cache")) {
      if (!entry.is_directory()) extracted.push_back(entry.path());
    }
  }
  EXPECT_EQ(extracted, std::vector<std::string>{});
  ExpectHealthyRunStartsTheClient();
}

}  // namespace
}  // namespace qortest
