// Negotiate end to end: a realm of its own (tests/fixtures/kerberos/make_realm.sh), the
// fixture server checking the token against the service keytab, and the launcher with -k.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/fixture_server.h"
#include "tests/support/sandbox.h"

namespace qortest {
namespace {

constexpr char kLaunchPath[] = "/qor/api/v2/sessions/launch/P";
// Each of these must be executable before a test runs; the realm script and kinit depend on them.
const char* const kPrograms[] = {"/usr/sbin/kdb5_util", "/usr/sbin/kadmin.local",
                                 "/usr/sbin/krb5kdc", "/usr/bin/kinit"};

class KerberosE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* program : kPrograms) {
      if (access(program, X_OK) == 0) continue;
      const char* ci = std::getenv("CI");
      // With CI set to "true", a missing program fails the test instead of quietly skipping it.
      if (ci != nullptr && std::string(ci) == "true") FAIL() << program << " is missing";
      GTEST_SKIP() << program << " is missing (scripts/setup-deps installs it)";
    }
    realm_ = sandbox_.root + "/realm";
    const std::string make = "mkdir -p '" + realm_ +
                             "' && '" QOR_SOURCE_DIR "/tests/fixtures/kerberos/make_realm.sh' '" +
                             realm_ + "'";
    // On failure, the KDC's log is shown to explain why the realm could not be made.
    ASSERT_EQ(std::system(make.c_str()), 0) << ReadFileBytes(realm_ + "/kdc.log");
    // The KDC's pid is kept so that TearDown can stop it.
    kdc_ = std::stoi(ReadFileBytes(realm_ + "/kdc.pid"));
    // The fixture server reads the service key from the keytab.
    setenv("KRB5_CONFIG", (realm_ + "/krb5.conf").c_str(), 1);
    setenv("KRB5_KTNAME", ("FILE:" + realm_ + "/http.keytab").c_str(), 1);
    server_ = std::make_unique<FixtureServer>();
    // Both variables are removed once the server is built, so only its construction sees them; the
    // launcher gets its own KRB5_CONFIG through Run.
    unsetenv("KRB5_KTNAME");
    unsetenv("KRB5_CONFIG");
    ASSERT_TRUE(server_->Ready());
    ASSERT_TRUE(Script());
  }

  // The launch path demands Negotiate and answers with a reused session.
  bool Script() {
    return server_->Reset() &&
           server_->Load(
               std::string("{\"") + kLaunchPath +
               R"(": {"negotiate": true, "default": {"body": "{\"launchType\":1,\"Id\":\"S1\"}"}}})");
  }

  void TearDown() override {
    // The guard matters: kdc_ stays 0 when SetUp skips or fails early, and kill with pid 0 would
    // signal the whole process group.
    if (kdc_ > 0) kill(kdc_, SIGTERM);
  }

  // The cache path becomes KRB5CCNAME, so each caller picks whether a ticket exists.
  RunResult Run(const std::vector<std::string>& more, const std::string& cache) {
    std::vector<std::string> args = {
        "-action",    "launch", "-url", "http://localhost:" + std::to_string(server_->HttpPort()),
        "-profileid", "P",      "-k"};
    args.insert(args.end(), more.begin(), more.end());
    return RunLauncher(sandbox_, Edition::Main64, args,
                       {{"KRB5_CONFIG", realm_ + "/krb5.conf"}, {"KRB5CCNAME", "FILE:" + cache}});
  }

  Sandbox sandbox_;
  std::string realm_;
  int kdc_ = 0;
  std::unique_ptr<FixtureServer> server_;
};

TEST_F(KerberosE2E, TicketGoesOnTheFirstRequestOrAfterTheChallenge) {
  const struct {
    std::vector<std::string> more;
    size_t requests;
  } cases[] = {{{}, 1}, {{"-na"}, 2}};
  for (const auto& c : cases) {
    ASSERT_TRUE(Script());
    const RunResult result = Run(c.more, realm_ + "/ccache");
    EXPECT_EQ(result.exitCode, 87) << result.out << result.err;
    EXPECT_NE(result.err.find("Reusing compatible session S1."), std::string::npos);
    const std::vector<RecordedRequest> requests = server_->Requests();
    ASSERT_EQ(requests.size(), c.requests);
    // The last request is the one with the ticket, so it names the realm's test principal.
    EXPECT_EQ(requests.back().initiator, "alice@QOR.TEST");
    if (c.requests == 2) {
      EXPECT_TRUE(requests[0].Header("Authorization").empty());
    }
  }
}

TEST_F(KerberosE2E, WithoutATicketTheRefusalEndsTheRun) {
  // no-ccache names a cache that nothing creates, so no ticket can be obtained.
  const RunResult result = Run({}, realm_ + "/no-ccache");
  EXPECT_EQ(result.exitCode, 87);
  EXPECT_NE(result.err.find("Launcher's server request failed.  Error code 0 (401)\nServer reply: "
                            "who?"),
            std::string::npos)
      << result.err;
  for (const RecordedRequest& request : server_->Requests()) {
    // No request carried an authenticated initiator.
    EXPECT_EQ(request.initiator, "");
  }
}

}  // namespace
}  // namespace qortest
