// Simultaneous cold launches of one runtime take turns: the manifest and the package are
// fetched once, and every launch starts its client.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/fixture_server.h"
#include "tests/support/probe_record.h"
#include "tests/support/runtime_fixture.h"
#include "tests/support/sandbox.h"
#include "tests/support/served_runtime.h"
#include "tests/support/test_signing.h"
#include "tests/support/utf16_text.h"

namespace qortest {
namespace {

size_t Count(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

TEST(RuntimeLockE2E, SimultaneousColdLaunchesFetchOnceAndAllStartTheClient) {
  Sandbox sandbox;
  FixtureServer server;
  ASSERT_TRUE(server.Ready());
  const BuiltRuntime built = BuildRuntime({});
  // The package comes slowly, so the other launches start while the first one prepares.
  ASSERT_TRUE(server.Load(
      "{\"/qor/packages/rt.xml\": {\"default\": {\"status\": 200, \"body_b64\": \"" +
      Base64(built.manifest) +
      "\"}}, \"/qor/packages/rt.zip\": {\"default\": {\"status\": 200, \"body_b64\": \"" +
      Base64(built.zip) + "\", \"pieces\": 5, \"delay\": 0.2}}}"));
  const std::string link = "qor12://127.0.0.1:" + std::to_string(server.HttpPort()) +
                           "/launch?param1=x&param2=" + built.manifestMd5 +
                           "&requires=rt&protocol=H/user/token/login/sid";

  constexpr int kLaunches = 10;
  std::vector<RunResult> results(kLaunches);
  std::vector<std::thread> launches;
  for (int i = 0; i < kLaunches; ++i) {
    launches.emplace_back([&, i] {
      results[i] =
          RunLauncher(sandbox, Edition::Main64, {link},
                      {{"QORC_FAKE_RECORD", sandbox.tmp + "/record-" + std::to_string(i)}});
    });
  }
  for (std::thread& launch : launches) launch.join();

  int started = 0;
  for (int i = 0; i < kLaunches; ++i) {
    EXPECT_EQ(results[i].exitCode, 0) << i << results[i].err;
    if (ParseQorcRecord(AwaitFile(sandbox.tmp + "/record-" + std::to_string(i))).present) {
      ++started;
    }
  }
  int manifests = 0;
  int packages = 0;
  const std::vector<RecordedRequest> requests = server.Requests();
  for (const RecordedRequest& request : requests) {
    manifests += request.path == "/qor/packages/rt.xml";
    packages += request.path == "/qor/packages/rt.zip";
  }
  const std::string log =
      AsciiOfUtf16Le(ReadFileBytes(sandbox.home + "/.qorc-webcache/qorlauncher.log"));
  const size_t waited = Count(log, "Waiting for another launch that holds");
  RecordProperty("clients_started", started);
  RecordProperty("requests", static_cast<int>(requests.size()));
  RecordProperty("launches_that_waited", static_cast<int>(waited));

  EXPECT_EQ(started, kLaunches);
  EXPECT_EQ(manifests, 1);
  EXPECT_EQ(packages, 1);
  EXPECT_EQ(requests.size(), 2u);
  // Otherwise the launches did not overlap and the counts above would prove nothing.
  EXPECT_GT(waited, 0u);
  EXPECT_EQ(Count(log, "Unable to lock"), 0u);
}

// A cleanup while a launch unpacks the runtime (paused with its lock held): the runtime's manifest,
// zip and cache folder stay, as for a running client, and the log says why.
TEST(RuntimeLockE2E, CleanupKeepsTheRuntimeALaunchHolds) {
  namespace fs = std::filesystem;
  Sandbox sandbox;
  FixtureServer server;
  ASSERT_TRUE(server.Ready());
  const BuiltRuntime built = BuildRuntime({});
  ASSERT_TRUE(server.Load("{" + RuntimeRoutes(sandbox, built) + "}"));
  const std::string link = RuntimeLink(server.HttpPort(), built.manifestMd5);
  const std::string storage = sandbox.home + "/.qorc-webcache/";
  const std::string marker = sandbox.tmp + "/paused";
  RunResult cleanup;
  bool cleaned = false;
  const RunResult launch =
      RunProgramUntil(sandbox, LauncherPath(Edition::Main64), {link},
                      [&] {
                        if (!fs::exists(marker)) return false;
                        cleanup = RunLauncher(sandbox, Edition::Main64, {"-action", "cleanup"});
                        cleaned = true;
                        return true;
                      },
                      {{"QOR_TEST_PAUSE", "extract:lib/data.txt:end:" + marker}});
  ASSERT_TRUE(cleaned) << launch.err;
  EXPECT_EQ(launch.signal, SIGKILL);
  EXPECT_EQ(cleanup.exitCode, 0) << cleanup.err;
  for (const char* kept : {"rt.xml", "rt.zip", "rt.zip-cache", "rt.lock"}) {
    EXPECT_TRUE(fs::exists(fs::symlink_status(storage + kept))) << kept;
  }
  const std::string log = AsciiOfUtf16Le(ReadFileBytes(storage + "qorlauncher.log"));
  EXPECT_NE(log.find("A launch holds " + storage + "rt.lock: what it prepares is kept."),
            std::string::npos)
      << log;

  // Once no launch holds it, the cleanup takes the lock and the runtime goes, lock file and all.
  EXPECT_EQ(RunLauncher(sandbox, Edition::Main64, {"-action", "cleanup"}).exitCode, 0);
  for (const char* gone : {"rt.xml", "rt.zip", "rt.zip-cache", "rt.lock"}) {
    EXPECT_FALSE(fs::exists(fs::symlink_status(storage + gone))) << gone;
  }
}

}  // namespace
}  // namespace qortest
