// Command-line launches end to end: the built launcher against the fixture server, each
// authentication on the wire, the reply's roads with their texts and exit codes, the client
// started from the reply's link and the web client handed to a stand-in xdg-open.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <string>
#include <vector>

#include "foundation/base64.h"
#include "tests/support/fixture_server.h"
#include "tests/support/probe_record.h"
#include "tests/support/runtime_fixture.h"
#include "tests/support/sandbox.h"
#include "tests/support/served_runtime.h"
#include "tests/support/test_signing.h"
#include "tests/support/utf16_text.h"

namespace qortest {
namespace {

namespace fs = std::filesystem;

// The settings written in SetUp carry this prefix, and the key-less -keyauth case below expects a
// token made from its SHA-1 hex.
constexpr char kPrefix[] = "dummy-prefx1";  // 12 characters, as the server's
// The trailing P matches the "-profileid P" that Launch passes, so every launch run posts to this
// path.
constexpr char kLaunchPath[] = "/qor/api/v2/sessions/launch/P";

// Substring test; the stream and log checks use it where the launcher's text has more around the
// expected part.
bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// Makes a JSON string literal that escapes only double quotes and backslashes; for example a"b\c
// becomes "a\"b\c" with the quote and the backslash each preceded by a backslash. Other control
// characters pass through unchanged, so callers keep to printable text.
std::string Quoted(const std::string& text) {
  std::string quoted = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') quoted += '\\';
    quoted += c;
  }
  return quoted + "\"";
}

// Each test gets a fresh sandbox, a running fixture server and launcher settings that carry
// kPrefix. Runs go through Run, which points the fake client's record at the sandbox.
class LaunchRequestE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    // Every test needs the server listening; a failure here stops the test before any launcher
    // run.
    ASSERT_TRUE(server_.Ready());
    qortest::WriteLauncherSettings(sandbox_,
                                   "\"QORTokenPrefix\"=\"" + std::string(kPrefix) + "\"\n");
  }

  // Only the HTTP port is used here; the origin test builds its own https address from HttpsPort.
  std::string Url() const { return "http://127.0.0.1:" + std::to_string(server_.HttpPort()); }
  std::string Record() const { return sandbox_.tmp + "/record"; }
  // The launcher writes its log as UTF-16LE, so it is narrowed before substring checks.
  std::string LogText() const {
    return AsciiOfUtf16Le(ReadFileBytes(sandbox_.home + "/.qorc-webcache/qorlauncher.log"));
  }

  // Serves `reply` (a fixture reply object) at `path` beside any `routes`.
  void Reply(const std::string& reply, const std::string& path = kLaunchPath,
             const std::string& routes = "") {
    // Reset drops the earlier routes and the requests recorded so far, which the per-case request
    // counts rely on.
    ASSERT_TRUE(server_.Reset());
    // Builds one JSON object: `path` mapped to {"default": reply}, followed by any extra route
    // entries such as the runtime's download routes.
    ASSERT_TRUE(server_.Load("{\"" + path + "\": {\"default\": " + reply + "}" +
                             (routes.empty() ? "" : ", " + routes) + "}"));
  }

  // A 200 reply whose body is `json`.
  static std::string Json(const std::string& json) { return "{\"body\": " + Quoted(json) + "}"; }

  // Adds the fake client's record path and removes an old record first, so AwaitFile and
  // fs::exists only ever see what this run wrote.
  RunResult Run(std::vector<std::string> args, EnvList env = {}) {
    env.emplace_back("QORC_FAKE_RECORD", Record());
    fs::remove(Record());
    return RunLauncher(sandbox_, Edition::Main64, args, env);
  }

  // The fixed launch arguments come first and `more` is appended after them, so cases only add
  // their authentication and options.
  std::vector<std::string> Launch(std::vector<std::string> more) const {
    std::vector<std::string> args = {"-action", "launch", "-url", Url(), "-profileid", "P"};
    args.insert(args.end(), more.begin(), more.end());
    return args;
  }

  // sandbox_ is declared before key_, so it is already built when key_ registers its secret during
  // member initialisation.
  Sandbox sandbox_;
  FixtureServer server_;
  // The API key of runs whose authentication is not under test.
  const std::string key_ = sandbox_.Secret("K-api-key-01");
};

// One password run is expected to send three requests: the launch POST, then two GETs for the
// runtime that the reply's link names.
TEST_F(LaunchRequestE2E, BasicLaunchStartsTheClientFromTheReplysLink) {
  // The runtime is built fresh, and its manifest checksum goes into the link that the reply
  // returns.
  const BuiltRuntime built = BuildRuntime({});
  const std::string link = RuntimeLink(server_.HttpPort(), built.manifestMd5);
  Reply(Json("{\"uriQorLauncher\": " + Quoted(link) + "}"), kLaunchPath,
        RuntimeRoutes(sandbox_, built));
  // The password and the header it makes reach no output and no file of the sandbox.
  const std::string password = sandbox_.Secret("pw-Secret-42");
  sandbox_.Secret("dTwfbl1WWBBeNKJwCIX=");
  const RunResult result = Run(Launch({"-username", "u", "-password", password}));
  EXPECT_EQ(result.exitCode, 0) << result.out << result.err;

  const std::vector<RecordedRequest> requests = server_.Requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].target, kLaunchPath);
  // The launch POST is sent with an empty body, and its parameters travel in the target.
  EXPECT_EQ(requests[0].body, "");
  EXPECT_EQ(requests[0].Header("Authorization"),
            std::vector<std::string>{"Basic dTwfbl1WWBBeNKJwCIX="});
  EXPECT_EQ(requests[0].Header("X-Requested-By"), std::vector<std::string>{"QORLauncher"});
  // Both downloads go to the same origin as -url, so each one is expected to carry exactly one
  // Basic Authorization header.
  for (size_t i = 1; i < 3; ++i) {
    EXPECT_EQ(requests[i].method, "GET");
    ASSERT_EQ(requests[i].Header("Authorization").size(), 1u) << requests[i].path;
    EXPECT_TRUE(requests[i].Header("Authorization")[0].starts_with("Basic "));
  }
  const QorcRecord client = ParseQorcRecord(AwaitFile(Record()));
  // The fake client records its arguments when started; matching kClientArgs shows it was started
  // from the downloaded runtime.
  EXPECT_EQ(client.args, kClientArgs);
}

TEST_F(LaunchRequestE2E, CredentialsStayWithTheOriginOfTheUrl) {
  // The reply's link sends the downloads to another server, over plain HTTP: that server gets
  // the link's own login cookie (a download carries no header line), never what the command
  // line gave for -url.
  FixtureServer other("");
  // The second server has no routes until each case loads the runtime's routes into it.
  ASSERT_TRUE(other.Ready());
  // The named server is reached over https, which is why the run passes the fixture CA file in
  // QOR_TEST_CA_FILE.
  const std::string named = "https://127.0.0.1:" + std::to_string(server_.HttpsPort());
  const std::string elsewhere = "http://127.0.0.1:" + std::to_string(other.HttpPort());
  const std::string password = sandbox_.Secret("PW-alice-origin-9");
  // The Basic value is built here and registered, so the sandbox also watches for the encoded form
  // and not only the raw password.
  const std::string basic = sandbox_.Secret(Base64Encode("alice:" + password));
  const std::string header = sandbox_.Secret("X-Secret-origin-token-3");
  const std::string key = sandbox_.Secret("K-origin-key-5");
  const struct {
    const char* name;
    std::vector<std::string> args;
    std::string header;  // the header at the named server, and its value
    std::string value;
  } cases[] = {
      {"Basic", {"-username", "alice", "-password", password}, "Authorization", "Basic " + basic},
      {"header list", {"-headerauth", "[X-Secret: " + header + "]"}, "X-Secret", header},
      {"API key", {"-keyauth", key}, "Authorization", "QOR " + key},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A sandbox of its own, so that every run downloads the runtime again.
    Sandbox box;
    // Copies the secrets registered on the fixture's sandbox into the new box, so the new box
    // watches for the same values.
    for (const std::string& secret : sandbox_.secrets) box.Secret(secret);
    WriteLauncherSettings(box, "\"QORTokenPrefix\"=\"" + std::string(kPrefix) + "\"\n");
    // Each case builds its own runtime and reloads the other server, so both downloads happen
    // again in every case.
    const BuiltRuntime built = BuildRuntime({});
    ASSERT_TRUE(other.Reset());
    ASSERT_TRUE(other.Load("{" + RuntimeRoutes(box, built) + "}"));
    const std::string link = RuntimeLink(other.HttpPort(), built.manifestMd5);
    // The launch reply is served by the named server, while the link it returns points at the
    // other server.
    Reply(Json("{\"uriQorLauncher\": " + Quoted(link) + "}"));

    std::vector<std::string> args = {"-action", "launch", "-url", named, "-profileid", "P"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const RunResult result = RunLauncher(box, Edition::Main64, args,
                                         {{"QOR_TEST_CA_FILE", FixtureCertDir() + "/ca.pem"},
                                          {"QORC_FAKE_RECORD", box.tmp + "/record"}});
    EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
    EXPECT_EQ(ParseQorcRecord(AwaitFile(box.tmp + "/record")).args, kClientArgs);

    const std::vector<RecordedRequest> asked = server_.Requests();
    // The named server sees only the launch request, which carries the case's credential exactly
    // once.
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].Header(c.header), std::vector<std::string>{c.value});
    const std::vector<RecordedRequest> fetched = other.Requests();
    ASSERT_EQ(fetched.size(), 2u);
    for (const RecordedRequest& request : fetched) {
      SCOPED_TRACE(request.path);
      EXPECT_TRUE(request.Header("Authorization").empty());
      // The single Cookie header with the value "login" comes from the link; no Authorization or
      // X-Secret header from the command line reaches the other origin.
      EXPECT_EQ(request.Header("Cookie"), std::vector<std::string>{"login"});
      EXPECT_TRUE(request.Header("X-Secret").empty());
    }
    // One line for each transfer kept from them.
    const std::string log =
        AsciiOfUtf16Le(ReadFileBytes(box.home + "/.qorc-webcache/qorlauncher.log"));
    const std::string line =
        "Credentials given for " + named + " are not sent to " + elsewhere + ".\r\n";
    size_t lines = 0;
    // Counts non-overlapping occurrences by restarting the search one character past each hit; two
    // are expected, one for each download.
    for (size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) {
      ++lines;
    }
    EXPECT_EQ(lines, 2u) << log;
  }
}

TEST_F(LaunchRequestE2E, KeyHeaderListAndTokenOnTheWire) {
  Reply(Json(R"({"launchType":1,"Id":"S1"})"));
  // A bare -keyauth sends "QOR " followed by the SHA-1 hex of the settings' prefix and a trailing
  // slash.
  const std::string token = "QOR " + qortest::Sha1Hex(kPrefix) + "/";
  const std::string key = sandbox_.Secret("KEY-Alpha-1");
  const std::string one = sandbox_.Secret("A1-header-token");
  const std::string two = sandbox_.Secret("B2-header-token");
  const struct {
    std::vector<std::string> args;
    std::vector<std::pair<std::string, std::string>> headers;  // expected, in order
  } cases[] = {
      {{"-keyauth", key},
       {{"Content-Type", "application/x-www-form-urlencoded"}, {"Authorization", "QOR " + key}}},
      {{"-headerauth", "[X-One: " + one + "][X-Two: " + two + "]"},
       {{"X-One", one}, {"X-Two", two}}},
      {{"-keyauth"}, {{"Authorization", token}}},
  };
  // Each case reuses session S1, so the launcher exits with 87 and prints the reuse text at the
  // very end of standard error.
  for (const auto& c : cases) {
    ASSERT_TRUE(server_.Reset());
    Reply(Json(R"({"launchType":1,"Id":"S1"})"));
    const RunResult result = Run(Launch(c.args));
    EXPECT_EQ(result.exitCode, 87) << result.err;
    EXPECT_EQ(result.out, "");
    EXPECT_TRUE(result.err.ends_with(
        "\nReusing compatible session S1.  No new session will be launched.\n\n"))
        << result.err;
    const std::vector<RecordedRequest> requests = server_.Requests();
    ASSERT_EQ(requests.size(), 1u);
    std::vector<std::pair<std::string, std::string>> seen;
    // Keeps only the headers whose names are in the expected list, in the order they were sent; a
    // repeated or missing header makes seen differ from c.headers.
    for (const auto& [name, value] : requests[0].headers) {
      for (const auto& [wanted, unused] : c.headers) {
        if (name == wanted) seen.emplace_back(name, value);
      }
    }
    EXPECT_EQ(seen, c.headers) << c.args[0];
    // No authentication variant adds a cookie to the launch request.
    EXPECT_TRUE(requests[0].Header("Cookie").empty());
  }
}

TEST_F(LaunchRequestE2E, EscapedMacroReuseAndWebPreferenceMakeTheExactTarget) {
  Reply(Json(R"({"launchType":1})"));
  const RunResult result =
      Run(Launch({"-commandmacro", "a=b c,d=e%20f", "-reuseid", "r1", "-web", "-keyauth", key_}));
  EXPECT_EQ(result.exitCode, 87) << result.err;
  const std::vector<RecordedRequest> requests = server_.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "POST");
  // Worked example: in "a=b c,d=e%20f", '=' becomes %3D, the space becomes %20 and ',' becomes
  // %2C, while the existing %20 is kept and not escaped again to %2520. The -web option adds
  // clientPreference=2.
  EXPECT_EQ(requests[0].target, std::string(kLaunchPath) +
                                    "?CommandMacro=a%3Db%20c%2Cd%3De%20f&ReuseSessionId=r1"
                                    "&clientPreference=2");
}

// Resume and join use the session path with an action parameter, not the launch path.
TEST_F(LaunchRequestE2E, ResumeStartsTheClientAndARefusedJoinEnds) {
  const BuiltRuntime built = BuildRuntime({});
  const std::string link = RuntimeLink(server_.HttpPort(), built.manifestMd5);
  Reply(Json("{\"uriQorLauncher\": " + Quoted(link) +
             R"(, "launchCmdLine": "qorc -resume", "state": 2})"),
        "/qor/api/v2/sessions/S", RuntimeRoutes(sandbox_, built));
  RunResult result = Run({"-action", "resume", "-sessionid", "S", "-url", Url(), "-keyauth", key_});
  EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
  // For resume, the state line goes to standard output and the client is started.
  EXPECT_TRUE(Contains(result.out, "XSession state is: 2.\n")) << result.out;
  EXPECT_EQ(ParseQorcRecord(AwaitFile(Record())).args, kClientArgs);
  std::vector<RecordedRequest> requests = server_.Requests();
  ASSERT_FALSE(requests.empty());
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].target, "/qor/api/v2/sessions/S?action=resume");

  Reply(Json("{\"uriQorLauncher\": " + Quoted(link) +
             R"(, "launchCmdLine": "qorc -join", "state": 3, "sharingState": 0})"),
        "/qor/api/v2/sessions/S", RuntimeRoutes(sandbox_, built));
  // Join runs against a reply with state 3; it ends with 87 and both texts go to standard error
  // only.
  result = Run({"-action", "join", "-sessionid", "S", "-url", Url(), "-keyauth", key_});
  EXPECT_EQ(result.exitCode, 87);
  EXPECT_TRUE(Contains(result.err,
                       "\nRemote session is not able to be joined. Session state 0-3 is no longer "
                       "joinable.\n\n"))
      << result.err;
  EXPECT_TRUE(Contains(result.err, "XSession state is: 3, no qorc launch required.\n"));
  EXPECT_FALSE(Contains(result.out, "XSession state"));
  requests = server_.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].target, "/qor/api/v2/sessions/S?action=join");
  // No record exists, so the client was never started for the refused join.
  EXPECT_FALSE(fs::exists(Record()));
}

TEST_F(LaunchRequestE2E, RepliesThatStartNothingEndWith87AndTheirText) {
  const std::string link = "qor12://h:1/launch?requires=../x&protocol=H/user/SECRETTOKEN/SECRET";
  const std::string started = RuntimeLink(server_.HttpPort(), std::string(32, '0'));
  const struct {
    std::string name;
    std::string reply;
    std::vector<std::string> more;
    std::string err;  // a part of standard error, never on standard output
  } cases[] = {
      {"reuse",
       Json(R"({"launchType":1,"Id":"S9"})"),
       {},
       "\nReusing compatible session S9.  No new session will be launched.\n\n"},
      {"no address",
       Json(R"({"Id":"S9"})"),
       {},
       "\nLaunch is not possible because Server did not reply with either a Native Client or "
       "Web Client URI value.\n\n"},
      // A reply that is not JSON names no runtime: nothing is downloaded for it.
      {"plain text",
       R"({"body": "session started"})",
       {},
       "\nLaunch is not possible because Server did not reply with either a Native Client or "
       "Web Client URI value.\n\n"},
      {"empty body",
       R"({"body": ""})",
       {},
       "\nLaunch is not possible because Server did not reply with either a Native Client or "
       "Web Client URI value.\n\n"},
      {"-web, native only",
       Json(R"({"uriQorLauncher":"qor12://h/launch"})"),
       {"-web"},
       "\nWeb Client launch is not possible because session requires Native Client.\n\n"},
      {"already started",
       Json("{\"uriQorLauncher\": " + Quoted(started) +
            R"(, "profileId":"P","ip":"","created":"x","Id":"S9"})"),
       {},
       "No local client launch required.  ProfileId P started in existing session S9.\n"},
      {"refused link",
       Json("{\"uriQorLauncher\": " + Quoted(link) + "}"),
       {},
       "Failed to initialize Launch Parameters with "
       "qor12://h:1/launch?requires=../x&protocol=H/user/"},
      {"500 with JSON",
       R"({"status": 500, "body": "{\"code\":9,\"message\":\"down\"}"})",
       {},
       "\nLauncher's server request failed.  Error code 9 (500)\nServer reply: down\n\n"},
      {"empty 404",
       R"({"status": 404, "body": ""})",
       {},
       "\nLauncher's server request failed.  Error code 0 (404)\nServer reply: \n\n"},
      {"denied profile",
       R"({"status": 403, "body": "{\"code\":1,\"message\":\"ProfileAccessDenied\"}"})",
       {"-autoregister", "-fullname", "F N", "-email", "f@n"},
       "Error code 1 (403)\nServer reply: ProfileAccessDenied\n"},
  };
  for (const auto& c : cases) {
    Reply(c.reply);
    std::vector<std::string> more = c.more;
    // Every case authenticates with the fixture's key, because authentication is not what these
    // cases test.
    more.insert(more.end(), {"-keyauth", key_});
    const RunResult result = Run(Launch(more));
    // The trace carries both streams, so a failing case shows what the launcher printed.
    SCOPED_TRACE(c.name + "\n" + result.out + "\n" + result.err);
    EXPECT_EQ(result.exitCode, 87);
    EXPECT_TRUE(Contains(result.err, c.err));
    EXPECT_FALSE(Contains(result.out, c.err));
    // The log is included, so a secret written only to the log still fails the case.
    EXPECT_FALSE(Contains(result.out + result.err + LogText(), "SECRET"));
    // Only the launch request: no registration, no download.
    const std::vector<RecordedRequest> requests = server_.Requests();
    // Only one request is expected per case, so the case with -autoregister is also refused
    // without any registration request.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].path, kLaunchPath);
  }
}

TEST_F(LaunchRequestE2E, ClosedPortIsReportedOnStandardErrorOnly) {
  // Nothing listens on port 1, so the connection fails before any HTTP exchange.
  const RunResult result =
      Run({"-action", "launch", "-url", "http://127.0.0.1:1", "-profileid", "P", "-keyauth", key_});
  EXPECT_EQ(result.exitCode, 87);
  EXPECT_EQ(result.out, "");
  // The library's message includes an elapsed time in the middle, so the start and the end are
  // checked separately.
  EXPECT_TRUE(Contains(result.err,
                       "\n\nThe server http://127.0.0.1:1 could not be reached: Failed to connect "
                       "to 127.0.0.1 port 1 after "))
      << result.err;
  EXPECT_TRUE(result.err.ends_with(": Couldn't connect to server. (7).\n\n")) << result.err;
}

// Adds control over which xdg-open the launcher finds on PATH for the web-client road.
class WebClientE2E : public LaunchRequestE2E {
 protected:
  // A stand-in xdg-open first on PATH that records its arguments and stays a while; when not
  // `present`, PATH holds no xdg-open at all (the machine may have the real one).
  EnvList StandIn(bool present) const {
    // The bin folder is created under the sandbox root and placed first on PATH.
    const std::string bin = sandbox_.root + "/bin";
    fs::create_directories(bin);
    // Removes any link left from an earlier call; create_symlink fails when the name already
    // exists.
    fs::remove(bin + "/xdg-open");
    if (present) fs::create_symlink(QOR_PROCESS_PROBE, bin + "/xdg-open");
    return {{"PATH", present ? bin + ":/usr/bin:/bin" : bin},
            {"PROBE_RECORD", Record()},
            {"PROBE_SLEEP", "20"}};
  }
};

TEST_F(WebClientE2E, AddressGoesToXdgOpenAndTheRunEnds) {
  // Quotes, a space, '&' and ';' test that the address reaches xdg-open as one argument, unsplit
  // and unchanged.
  const std::string address = "https://web.example/client?a=1&b=\"x y\";z";
  const struct {
    std::string reply;
    std::vector<std::string> more;
  } cases[] = {
      {Json("{\"uriQorWebClient\": " + Quoted(address) + "}"), {}},
      {Json("{\"uriQorLauncher\":\"qor12://h/launch\",\"uriQorWebClient\": " + Quoted(address) +
            "}"),
       {"-web"}},
  };
  for (const auto& c : cases) {
    Reply(c.reply);
    std::vector<std::string> more = c.more;
    more.insert(more.end(), {"-keyauth", key_});
    const RunResult result = Run(Launch(more), StandIn(true));
    EXPECT_EQ(result.exitCode, 0) << result.err;
    const ProbeRecord record = ParseProbeRecord(AwaitFile(Record()));
    EXPECT_EQ(record.args, std::vector<std::string>{address});
    // Not waited for: the stand-in still runs after the launcher has ended.
    const int pid = std::stoi(record.pid);
    EXPECT_EQ(kill(pid, 0), 0);
    kill(pid, SIGKILL);
    fs::remove(Record());
  }
}

TEST_F(WebClientE2E, RefusedAddressAndMissingOpener) {
  Reply(Json(R"({"uriQorWebClient":"file:///etc/passwd"})"));
  RunResult result = Run(Launch({"-keyauth", key_}), StandIn(true));
  EXPECT_EQ(result.exitCode, 87);
  EXPECT_TRUE(Contains(result.err,
                       "\nWeb Client launch is not possible because the Web Client URI is not an "
                       "http or https address.\n\n"));
  EXPECT_FALSE(fs::exists(Record()));

  Reply(Json(R"({"uriQorWebClient":"https://web.example/"})"));
  result = Run(Launch({"-keyauth", key_}), StandIn(false));
  // With no xdg-open on PATH, the launcher exits with 2 rather than 87.
  EXPECT_EQ(result.exitCode, 2);
}

}  // namespace
}  // namespace qortest
