// Dashboard chooser links end to end: the list printed after its announcement, the
// not-selected event posted with the launcher token and cookie, a list not had ending with 87
// and its reason on standard error, and the link's user and token kept out of a verbose trace.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/fixture_server.h"
#include "tests/support/sandbox.h"
#include "tests/support/test_signing.h"
#include "tests/support/utf16_text.h"

namespace qortest {
namespace {

namespace fs = std::filesystem;

constexpr char kPrefix[] = "dummy-prefx1";
// The chooser GET target, built from profile P and the user and TOKEN1 segments carried in the
// link's protocol field.
constexpr char kChooser[] = "/qor/api/v2/site/util/chooser/dashboard/P/user/TOKEN1";
constexpr char kEvents[] = "/qor/api/v1/events/user/TOKEN1";
// Printed on standard output just before the list, so the tests check that the output ends with
// this text followed by the list.
constexpr char kAnnounce[] = "\nNode Selection required for session launch\n";

// The form value decoded once.
std::string Decoded(const std::string& text) {
  // Leaves '+' as it is, so a check on the decoded text can tell a plus sign sent as itself or as
  // %2B from a space.
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // A '%' needs two more characters after it; a '%' in the last two places is copied unchanged.
    // For example, "a%2Cb" gives "a,b" and "x%4" stays "x%4".
    if (text[i] == '%' && i + 2 < text.size()) {
      // std::stoi throws when the two characters are not hex digits, so only well-formed form
      // values should be passed in.
      out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

class ChooserLinkE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server_.Ready());
    // Each test begins with settings that hold only the token prefix; the storage-folder test
    // later overwrites them with one more key.
    WriteLauncherSettings(sandbox_, "\"QORTokenPrefix\"=\"" + std::string(kPrefix) + "\"\n");
  }

  std::string Link(const std::string& path, const std::string& query) const {
    return "qor12://127.0.0.1:" + std::to_string(server_.HttpPort()) + "/" + path + "?" + query;
  }

  // The node and node-group choosers answer alike.
  void Serve(int chooserStatus, int eventStatus) {
    // Clears the routes and the recorded requests of any earlier script, so Requests() shows only
    // this run's traffic.
    ASSERT_TRUE(server_.Reset());
    const std::string chooser = "{\"default\": {\"status\": " + std::to_string(chooserStatus) +
                                ", \"body\": \"[ {\\\"id\\\": 1} ]\"}}";
    // Both chooser routes share one status and a one-item list body, and the events route answers
    // with an empty body and its own status.
    ASSERT_TRUE(server_.Load(
        "{\"/qor/api/v2/site/util/chooser/dashboard/P/user/TOKEN1\": " + chooser +
        ", \"/qor/api/v2/site/util/choosergroup/dashboard/P/user/TOKEN1\": " + chooser +
        ", \"/qor/api/v1/events/user/TOKEN1\": {\"default\": {\"status\": " +
        std::to_string(eventStatus) + ", \"body\": \"\"}}}"));
  }

  std::string LogText() const {
    // The launcher log is stored as UTF-16LE, so it is converted to ASCII text before any
    // substring search.
    return AsciiOfUtf16Le(ReadFileBytes(sandbox_.home + "/.qorc-webcache/qorlauncher.log"));
  }

  Sandbox sandbox_;
  FixtureServer server_;
};

TEST_F(ChooserLinkE2E, SelectNodePrintsTheListAndPostsItsEvent) {
  Serve(200, 200);
  const RunResult result = RunLauncher(
      sandbox_, Edition::Main64,
      {Link("selectnode", "profileid=P&sessionid=S&protocol=h/user/TOKEN1/LOGIN1/x")}, {});
  EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
  // The whole list comes right after the announcement, byte for byte, and is followed by exactly
  // one newline.
  EXPECT_TRUE(result.out.ends_with(std::string(kAnnounce) + "[ {\"id\": 1} ]\n")) << result.out;

  const std::vector<RecordedRequest> requests = server_.Requests();
  // Exactly two requests are expected: the chooser GET first, then the not-selected event POST.
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].method, "GET");
  EXPECT_EQ(requests[0].target, kChooser);
  // The token is "QOR ", then the SHA-1 hex of the prefix followed by the user "user", then
  // "/TOKEN1" from the link.
  const std::string token = "QOR " + qortest::Sha1Hex(std::string(kPrefix) + "user") + "/TOKEN1";
  EXPECT_EQ(requests[0].Header("Authorization"), std::vector<std::string>{token});
  EXPECT_EQ(requests[0].Header("Cookie"), std::vector<std::string>{"LOGIN1"});

  EXPECT_EQ(requests[1].method, "POST");
  EXPECT_EQ(requests[1].target, kEvents);
  // Only the start and the end of the body are checked; whatever sits after "P,S," in the data
  // field is left unchecked.
  EXPECT_TRUE(requests[1].body.starts_with("data=P,S,"));
  EXPECT_TRUE(requests[1].body.ends_with("&type=LauncherSelectNodeError&errorcode=0&errormsg="))
      << requests[1].body;
  EXPECT_EQ(requests[1].Header("Authorization"), std::vector<std::string>{token});
  EXPECT_EQ(requests[1].Header("Cookie"), std::vector<std::string>{"LOGIN1"});
  EXPECT_EQ(requests[1].Header("Content-Type"),
            std::vector<std::string>{"application/x-www-form-urlencoded"});
  // The event post must not carry this header at all, so an empty value list is expected.
  EXPECT_TRUE(requests[1].Header("X-Requested-By").empty());
}

TEST_F(ChooserLinkE2E, ServerFailuresEndWith87AndTheirReasonAndValuesAreEscaped) {
  Serve(500, 500);
  const RunResult result = RunLauncher(
      sandbox_, Edition::Main64,
      {Link("selectnode", "profileid=P&sessionid=a+b,\xc3\xa9&protocol=h/user/TOKEN1/LOGIN1/x")},
      {});
  // Both routes answer 500, so the chooser fails and the run ends with 87.
  EXPECT_EQ(result.exitCode, 87) << result.out << result.err;
  EXPECT_TRUE(result.out.ends_with(kAnnounce)) << result.out;
  // Error code 0 appears because the 500 body is a list, not a JSON object with a code; compare
  // code 12 in the chooser lists test.
  EXPECT_TRUE(Contains(result.err, "Launcher's server request failed.  Error code 0 (500)"))
      << result.err;
  // The events route also answered 500, yet the log is expected to say the post succeeded.
  EXPECT_TRUE(Contains(LogText(),
                       "Launcher Post Server event LauncherSelectNodeError was "
                       "successful."));
  const std::vector<RecordedRequest> requests = server_.Requests();
  ASSERT_EQ(requests.size(), 2u);
  const std::string body = requests[1].body;
  // Takes the data field, which runs up to the first '&'.
  const std::string data = body.substr(0, body.find('&'));
  // The session id's plus, comma and non-ASCII bytes come back intact after one decode, so the
  // launcher percent-encoded them.
  EXPECT_TRUE(Decoded(data).starts_with("data=P,a+b,\xc3\xa9,")) << body;
  // Exactly three separators for the four fields (data, type, errorcode, errormsg), so no value
  // added a raw '&'.
  EXPECT_EQ(std::count(body.begin(), body.end(), '&'), 3) << body;
}

TEST_F(ChooserLinkE2E, VerboseTraceKeepsUserTokenAndLoginOut) {
  Serve(200, 200);
  const std::string link =
      Link("selectnodegroup", "profileid=P&sessionid=S&protocol=h/user/TOKEN1/LOGIN1/x");
  const RunResult result = RunLauncher(sandbox_, Edition::Main64, {link, "-v"}, {});
  EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
  EXPECT_TRUE(Contains(LogText(), "=> Send header"));  // the trace ran
  for (const char* secret : {"TOKEN1", "LOGIN1"}) {
    EXPECT_FALSE(Contains(result.out + result.err, secret)) << secret;
    // Every regular file the run left anywhere in the sandbox is searched, not only the log.
    for (const std::string& file : sandbox_.ListAll()) {
      const fs::path path = sandbox_.root + "/" + file;
      if (!fs::is_regular_file(path)) continue;
      const std::string bytes = ReadFileBytes(path);
      // Each file is searched both as raw bytes and as UTF-16LE text, because the log is stored in
      // UTF-16LE.
      EXPECT_FALSE(Contains(bytes, secret) || Contains(AsciiOfUtf16Le(bytes), secret))
          << file << " " << secret;
    }
  }
  const std::vector<RecordedRequest> requests = server_.Requests();
  ASSERT_FALSE(requests.empty());
  // The group chooser posts its own event type, and with no error fields after it, unlike the node
  // chooser.
  EXPECT_TRUE(requests.back().body.ends_with("&type=LauncherSelectNodeGroupError"));
}

TEST_F(ChooserLinkE2E, AListIsPrintedAsSentAndLoggedEscaped) {
  ASSERT_TRUE(server_.Reset());
  // This route gives no status, so the fixture's default is used; the item's id holds an ESC
  // control character.
  ASSERT_TRUE(
      server_.Load(std::string("{\"") + kChooser +
                   "\": {\"default\": {\"body\": \"[ {\\\"id\\\": \\\"a\\u001b[2Jb\\\"} ]\"}}, \"" +
                   kEvents + "\": {\"default\": {\"body\": \"\"}}}"));
  const RunResult result = RunLauncher(
      sandbox_, Edition::Main64,
      {Link("selectnode", "profileid=P&sessionid=S&protocol=h/user/TOKEN1/LOGIN1/x"), "-v"}, {});
  EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
  // The outside chooser gets the server's bytes; the log shows the escape as text.
  EXPECT_TRUE(result.out.ends_with("[ {\"id\": \"a\x1b[2Jb\"} ]\n")) << result.out;
  const std::string log = LogText();
  // In the log the ESC byte appears as the text \x1B after the closing bracket of the log line's
  // prefix.
  EXPECT_TRUE(Contains(log, "] [ {\"id\": \"a\\x1B[2Jb\"} ]")) << log;
  EXPECT_FALSE(Contains(log, "\x1b"));
}

TEST_F(ChooserLinkE2E, EveryRequestVerifiesTheServer) {
  Serve(200, 200);
  // Connection mode S with the test CA supplied through QOR_TEST_CA_FILE makes the HTTPS requests
  // succeed.
  const std::string query = "profileid=P&sessionid=S&protocol=S/user/TOKEN1/LOGIN1/x";
  const std::string https =
      "qor12://127.0.0.1:" + std::to_string(server_.HttpsPort()) + "/selectnode?" + query;
  const RunResult trusted = RunLauncher(sandbox_, Edition::Main64, {https},
                                        {{"QOR_TEST_CA_FILE", FixtureCertDir() + "/ca.pem"}});
  EXPECT_EQ(trusted.exitCode, 0) << trusted.out << trusted.err;
  // Both the chooser GET and the event POST reached the HTTPS port.
  EXPECT_EQ(server_.Requests().size(), 2u);

  // Connection mode "s" turns no check off: without the test CA nothing reaches the server.
  ASSERT_TRUE(server_.Reset());
  Serve(200, 200);
  const std::string site = "https://127.0.0.1:" + std::to_string(server_.HttpsPort()) + "/qor/";
  // The site URL in qor_suri points at the HTTPS port, but no CA is passed in the environment.
  const RunResult untrusted = RunLauncher(
      sandbox_, Edition::Main64,
      {Link("selectnode",
            "profileid=P&sessionid=S&protocol=s/user/TOKEN1/LOGIN1/x&qor_suri=" + site)},
      {});
  EXPECT_EQ(untrusted.exitCode, 87) << untrusted.out << untrusted.err;
  EXPECT_TRUE(Contains(untrusted.err, "Launcher's Server get SelectNode chooser list failed."))
      << untrusted.err;
  // Verification fails before any request is sent, so the event post fails as well, and no request
  // is recorded for either call.
  EXPECT_TRUE(server_.Requests().empty());
  EXPECT_TRUE(Contains(LogText(), "Launcher Post Server event LauncherSelectNodeError failed."));
  // The failure's numeric code is logged in parentheses.
  EXPECT_TRUE(Contains(LogText(), "(60)."));
}

TEST_F(ChooserLinkE2E, MissingStorageFolderEndsWith2BeforeAnyRequest) {
  Serve(200, 200);
  // Replaces the settings written in SetUp and points BinaryStorageFolder below a parent that does
  // not exist.
  WriteLauncherSettings(sandbox_, "\"QORTokenPrefix\"=\"" + std::string(kPrefix) +
                                      "\"\n\"BinaryStorageFolder\"=\"" + sandbox_.root +
                                      "/absent/parent\"\n");
  const RunResult result = RunLauncher(
      sandbox_, Edition::Main64,
      {Link("selectnode", "profileid=P&sessionid=S&protocol=h/user/TOKEN1/LOGIN1/x")}, {});
  EXPECT_EQ(result.exitCode, 2) << result.out << result.err;
  EXPECT_TRUE(Contains(result.err, "Unable to start session without Binary Storage folder."))
      << result.err;
  // The folder check ends the run before the chooser or event request is sent.
  EXPECT_TRUE(server_.Requests().empty());
}

TEST_F(ChooserLinkE2E, CurrentServerGetsTheEncodedIdentityAndDebugVerboseLogsTheToken) {
  Serve(200, 200);
  const RunResult result = RunLauncher(
      sandbox_, Edition::Main64,
      {Link("selectnodegroup",
            "profileid=P&sessionid=S&version=12.5.4.9877&protocol=h/user/TOKEN1/LOGIN1/x"),
       "-dv"},
      {});
  EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
  const std::vector<RecordedRequest> requests = server_.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].target, "/qor/api/v2/site/util/choosergroup/dashboard/P/user/TOKEN1");
  // The events path carries the user and token in encoded form, unlike the plain user/TOKEN1 path
  // in kEvents used when no version is given.
  EXPECT_EQ(requests[1].target, "/qor/api/v1/events/enc%7BdXNlcg%3D%3D%7D/enc%7BVE9LRU4x%7D");
  EXPECT_TRUE(requests[1].body.starts_with("data=P,S,"));
  EXPECT_TRUE(requests[1].body.ends_with("&type=LauncherSelectNodeGroupError"));
  // With -dv the token is written to the log, in contrast to the -v test, which keeps it out.
  EXPECT_TRUE(Contains(LogText(), "TOKEN1"));
}

}  // namespace
}  // namespace qortest
