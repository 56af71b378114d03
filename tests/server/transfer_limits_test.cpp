// Limits every transfer carries: only http and https (also after a redirect), no transfer that
// stalls outlives the time-outs, which tests shorten through their hook, and no reply read into
// memory passes its ceiling.
#include <fstream>
#include <string>
#include <vector>

#include "platform/test_hooks.h"
#include "server/file_download.h"
#include "server/http_request.h"
#include "server/transfer_failure.h"
#include "tests/server/http_fixture.h"
#include "tests/support/scoped_env.h"

namespace qortest {
namespace {

// Rest and DownloadToFile report these codes as their results, so each case below compares the
// returned value with one of them directly.
constexpr int kUnsupportedProtocol = 1;  // CURLE_UNSUPPORTED_PROTOCOL
constexpr int kTimedOut = 28;            // CURLE_OPERATION_TIMEDOUT
constexpr int kTooLarge = 63;            // CURLE_FILESIZE_EXCEEDED

// gtest builds a new fixture for each test, so the time-out setting made through env_ lasts only
// for the test that asked for it.
class TransferLimitsTest : public HttpFixtureTest {
 protected:
  // Shortens both time-outs to a second; false where the build has no test hooks.
  bool ShortTimeouts() {
    // The variable is set before the hook is read; the hook's answer tells whether this build
    // honours it, so a test that needs one-second time-outs can skip rather than wait on the
    // normal ones.
    env_.Set("QOR_TEST_TRANSFER_TIMEOUTS_S", "1");
    return platform::TestHook(L"TRANSFER_TIMEOUTS_S").has_value();
  }

  std::string Silent(const std::string& scheme) const {
    return scheme + "://127.0.0.1:" + std::to_string(server_.SilentPort()) + "/x";
  }

  int Download(const std::string& url, const std::string& target) {
    // The status is discarded here; these tests judge a download only by its returned code and the
    // target's bytes.
    long status = 0;
    return DownloadToFile(CWString(url), CWString(target), status);
  }

  ScopedEnv env_;
};

TEST_F(TransferLimitsTest, OtherSchemesFailAtOnceAndReadNothing) {
  const std::string secretFile = box_.work + "/secret.txt";
  // The file's text must never reach a reply or a target, which would show that a file URL had
  // been read.
  std::ofstream(secretFile) << "local secret";
  std::vector<std::string> urls = {"file://" + secretFile};
  // Each would reach the silent port, which would keep them waiting.
  for (const char* scheme : {"ftp", "ftps", "gopher", "dict", "smb", "ldap", "scp", "sftp", "tftp",
                             "telnet", "imap", "pop3", "smtp", "rtsp", "mqtt"}) {
    urls.push_back(Silent(scheme));
  }
  const std::string target = box_.work + "/target";
  // One target serves every URL, so reading it as empty after each refusal shows that no refused
  // download wrote to it.
  for (const std::string& url : urls) {
    SCOPED_TRACE(url);
    long status = 0;
    EXPECT_EQ(Rest(HTTP_GET, url, status), kUnsupportedProtocol);
    EXPECT_EQ(ReplyText(), "");
    EXPECT_EQ(Download(url, target), kUnsupportedProtocol);
    EXPECT_EQ(ReadFileBytes(target), "");
  }
}

TEST_F(TransferLimitsTest, RedirectsToOtherSchemesAreRefused) {
  const std::string secretFile = box_.work + "/secret.txt";
  std::ofstream(secretFile) << "local secret";
  // Both paths answer 302: one points at the local file and one at ftp on the silent port.
  ASSERT_TRUE(server_.Load(
      R"({"/to-file": {"default": {"status": 302, "headers": [["Location", "file://)" + secretFile +
      R"("]]}}, "/to-ftp": {"default": {"status": 302, "headers": [["Location", ")" +
      Silent("ftp") + R"("]]}}})"));
  for (const char* path : {"/to-file", "/to-ftp"}) {
    SCOPED_TRACE(path);
    long status = 0;
    // The first request is plain http and is allowed, so the refusal can only come from following
    // the redirect, and the file's text must not appear in the reply.
    EXPECT_EQ(Rest(HTTP_GET, server_.HttpUrl(path), status), kUnsupportedProtocol);
    EXPECT_EQ(ReplyText().find("local secret"), std::string::npos);
  }
}

TEST_F(TransferLimitsTest, RepliesAreReadUpToTheCeilingAndNoFurther) {
  const std::string exact = box_.work + "/exact";
  // One body is exactly kReplyCeiling bytes and one is a byte more; "/endless" never ends, so only
  // a limit on the bytes read can stop it.
  std::ofstream(exact, std::ios::binary) << std::string(kReplyCeiling, 'e');
  const std::string over = box_.work + "/over";
  std::ofstream(over, std::ios::binary) << std::string(kReplyCeiling + 1, 'o');
  ASSERT_TRUE(server_.Load(R"({"/exact": {"default": {"body_file": ")" + exact + R"("}},
      "/over": {"default": {"body_file": ")" +
                           over + R"("}},
      "/endless": {"default": {"endless": true}},
      "/ok": {"default": {"body": "healthy"}}})"));
  const struct {
    const char* path;
    int result;
  } cases[] = {{"/exact", 0}, {"/over", kTooLarge}, {"/endless", kTooLarge}};
  // Refused cases must produce this failure line and this log text; the accepted case must produce
  // neither.
  const std::wstring cause = L"The server's reply is larger than 16777216 bytes; not read.\n";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    long status = 0;
    EXPECT_EQ(Rest(HTTP_GET, server_.HttpUrl(c.path), status), c.result);
    const bool refused = c.result != 0;
    if (refused) {
      // A refused reply may not grow its buffer past the ceiling, which shows the bytes beyond it
      // were never kept; an accepted reply is kept whole, at exactly the ceiling.
      EXPECT_LE(Context().reply.capacity, kReplyCeiling);
    } else {
      EXPECT_EQ(Context().reply.length, kReplyCeiling);
    }
    EXPECT_EQ(TransferFailureLine(Context(), c.result), refused ? cause : L"");
    // Take empties the captured log, so each pass checks only what its own request logged.
    EXPECT_EQ(log_.Take().find(cause) != std::wstring::npos, refused);
    // The handle serves the next request as before.
    EXPECT_EQ(Rest(HTTP_GET, server_.HttpUrl("/ok"), status), 0);
    EXPECT_EQ(ReplyText(), "healthy");
  }
}

TEST_F(TransferLimitsTest, StalledDownloadsTimeOutAndTheHandleServesTheNextOne) {
  if (!ShortTimeouts()) GTEST_SKIP() << "needs QOR_TEST_HOOKS";
  const std::string alive(3000, 'a');
  // "/paced" sends its body in three pieces 0.4 s apart, each gap shorter than the one-second
  // time-out, so it must succeed, while "/trickle", one byte every two seconds, must time out.
  ASSERT_TRUE(server_.Load(R"({"/hold": {"default": {"hold": true}},
      "/trickle": {"default": {"body": "0123456789", "trickle": 2}},
      "/paced": {"default": {"body": ")" +
                           alive + R"(", "pieces": 3, "delay": 0.4}},
      "/ok": {"default": {"body": "healthy"}}})"));
  struct Case {
    const char* name;
    std::string url;
    int result;
  };
  // Every stage of a stall is covered: request read but never answered, connection accepted but
  // request never read, and a TLS handshake that never gets a reply.
  const Case cases[] = {
      {"request read, never answered", server_.HttpUrl("/hold"), kTimedOut},
      {"one byte every two seconds", server_.HttpUrl("/trickle"), kTimedOut},
      {"connection accepted, request never read", Silent("http"), kTimedOut},
      {"TLS hello to a silent server", Silent("https"), kTimedOut},
      {"slow but above the limit", server_.HttpUrl("/paced"), 0},
  };
  const std::string target = box_.work + "/target";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Download(c.url, target), c.result);
    if (c.result == 0) {
      EXPECT_EQ(ReadFileBytes(target), alive);
    }
    // The same target is fetched again from "/ok" after every case, showing the handle recovered
    // and the file was overwritten with the new body.
    EXPECT_EQ(Download(server_.HttpUrl("/ok"), target), 0);
    EXPECT_EQ(ReadFileBytes(target), "healthy");
  }
}

// REST requests carry the same time-outs as downloads, for a GET that is held and for a POST to a
// port that never reads.
TEST_F(TransferLimitsTest, StalledRequestTimesOut) {
  if (!ShortTimeouts()) GTEST_SKIP() << "needs QOR_TEST_HOOKS";
  ASSERT_TRUE(server_.Load(R"({"/hold": {"default": {"hold": true}}})"));
  long status = 0;
  EXPECT_EQ(Rest(HTTP_GET, server_.HttpUrl("/hold"), status), kTimedOut);
  EXPECT_EQ(Rest(HTTP_POST, Silent("http"), status), kTimedOut);
}

}  // namespace
}  // namespace qortest
