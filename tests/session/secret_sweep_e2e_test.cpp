// The end-to-end harness's secrets sweep, made to look at a debug-verbose run, which shows the
// site password on purpose: it must find it on standard error and in the log.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/runtime_fixture.h"
#include "tests/support/sandbox.h"
#include "tests/support/served_runtime.h"

namespace qortest {
namespace {

TEST(SecretSweep, FindsThePasswordADebugVerboseRunShows) {
  Sandbox sandbox;
  const std::string password = sandbox.Secret("sweep-Pw-4711");
  sandbox.sweepDebugVerbose = true;
  // A folder in the manifest's place: the download fails, naming the site, before any request.
  std::filesystem::create_directories(sandbox.home + "/.qorc-webcache/rt.xml");
  const std::string link = RuntimeLink(9, BuildRuntime({}).manifestMd5, "qor12", "H",
                                       "&qor_suri=http://user:" + password + "@127.0.0.1:9/");

  ::testing::TestPartResultArray failures;
  RunResult result;
  {
    ::testing::ScopedFakeTestPartResultReporter reporter(
        ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
    result = RunLauncher(sandbox, Edition::Main64, {"-dv", link});
  }
  EXPECT_EQ(result.exitCode, 2) << result.err;
  std::vector<std::string> places;
  for (int i = 0; i < failures.size(); ++i)
    places.push_back(failures.GetTestPartResult(i).message());
  const auto found = [&places](const std::string& part) {
    for (const std::string& place : places) {
      if (place.find(part) != std::string::npos) return true;
    }
    return false;
  };
  EXPECT_TRUE(found("\"sweep-Pw-4711\" in standard error at offset "));
  EXPECT_TRUE(found("qorlauncher.log at offset ")) << ::testing::PrintToString(places);
  EXPECT_TRUE(found("(UTF-16LE)"));
}

}  // namespace
}  // namespace qortest
