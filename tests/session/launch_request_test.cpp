// RequestLaunch against the fixture server with its other operations faked: the lists, the
// reuse chooser, registration, the web road and the handle left reset on every road.
#include "session/launch_request.h"

#include <curl/curl.h>

#include <string>
#include <vector>

#include "session/chooser_lists.h"
#include "tests/server/http_fixture.h"

namespace qortest {
namespace {

// Runs RequestLaunch for real against the fixture server, with every other operation replaced by a
// lambda. The lambdas record output, exit codes, opened addresses, followed links and chooser
// calls into members that the tests check.
class LaunchRequestTest : public HttpFixtureTest {
 protected:
  void SetUp() override {
    HttpFixtureTest::SetUp();
    LauncherContext& context = Context();
    context.serverScheme = L"http";
    context.serverHost = L"127.0.0.1";
    context.serverPort = CWString(std::to_wstring(server_.HttpPort()));
    context.profileId = L"P";
    context.action = ACTION_LAUNCH;
    // Both streams are captured as strings, so tests compare the exact text of each one.
    ops_.writeStdout = [this](std::string_view text) { out_ += text; };
    ops_.writeStderr = [this](std::string_view text) { err_ += text; };
    // Records the code instead of ending the process, so a test sees the code and RequestLaunch
    // returns normally afterwards.
    ops_.exitWithCode = [this](int code) { exitCodes_.push_back(code); };
    // The returned 5 is the opener's result; the web test expects it as the recorded exit code and
    // as "(5)" in the error text.
    ops_.openWebAddress = [this](const CWString& url) {
      opened_.push_back(url);
      return 5;
    };
    // Records every link the reply hands over, and answers with linkAccepted_ so the refused-link
    // road can be reached.
    ops_.initFromUrl = [this](LauncherContext&, const CWString& link) {
      links_.push_back(link);
      return linkAccepted_;
    };
    ops_.showResumeList = [this](LauncherContext&) { return Called("resume list", listResult_); };
    ops_.showJoinList = [this](LauncherContext&) { return Called("join list", listResult_); };
    ops_.showReuseList = [this](LauncherContext&, const cJSON* sessions) {
      // The reply is still alive while its array is printed.
      reuseItems_ = cJSON_GetArraySize(sessions);
      return Called("reuse list", listResult_);
    };
    // Reuse rows are parsed in mode 2; a negative rowResult_ makes the reply count as having no
    // usable row.
    ops_.parseSessionRow = [this](const cJSON*, int mode, SessionRow&) {
      EXPECT_EQ(mode, 2);
      return rowResult_;
    };
    // Both choosers must be reached from the launch road, which is what fromLaunch reports.
    ops_.selectNode = [this](LauncherContext&, bool fromLaunch) {
      EXPECT_TRUE(fromLaunch);
      return Called("node list", listResult_);
    };
    ops_.selectNodeGroup = [this](LauncherContext&, bool fromLaunch) {
      EXPECT_TRUE(fromLaunch);
      return Called("group list", listResult_);
    };
    ops_.autoCreateUser = [this](LauncherContext&) { return Called("register", registered_); };
  }

  // Logs the chooser or registration by name and passes the configured result through, so the
  // order and number of calls can be checked.
  int Called(const std::string& what, int result) {
    calls_.push_back(what);
    return result;
  }

  // Loads `replies` for the launch path and runs the request.
  int Run(const std::string& replies) {
    EXPECT_TRUE(server_.Reset());
    EXPECT_TRUE(
        server_.Load(R"({"/qor/api/v2/sessions/launch/P": {"replies": [)" + replies + "]}}"));
    return RequestLaunch(Context(), ops_);
  }

  // A reset handle has no URL left.
  static bool HandleWasReset() {
    // Checked after each road: with no URL, performing the handle fails with CURLE_URL_MALFORMAT
    // instead of sending a request.
    return curl_easy_perform(Context().httpHandle) == CURLE_URL_MALFORMAT;
  }

  LaunchRequestOps ops_;
  std::string out_, err_;
  std::vector<int> exitCodes_;
  std::vector<CWString> opened_, links_;
  std::vector<std::string> calls_;
  // Defaults: links are accepted, choosers print, rows parse, registration succeeds. reuseItems_
  // stays -1 until the reuse list is shown.
  bool linkAccepted_ = true;
  int listResult_ = CHOOSER_LIST_PRINTED;
  int rowResult_ = 0;
  int registered_ = 1;
  int reuseItems_ = -1;
};

// Wraps a JSON text as the body of a 200 reply, escaping only quotes and backslashes.
std::string Json(const std::string& body) {
  std::string escaped;
  for (const char c : body) {
    if (c == '"' || c == '\\') escaped += '\\';
    escaped += c;
  }
  return R"({"body": ")" + escaped + R"("})";
}

// Launch type 3 leads to the node chooser and type 4 to the group chooser. A printed list returns
// 1, a failed list returns 0 with its error text, and type 4 with no list keeps ACTION_LAUNCH and
// returns 0.
TEST_F(LaunchRequestTest, ChooserResults) {
  const std::string nodeFailed =
      "Failed to launch. No -selectednodeid argument provided and unable to generate Available "
      "Node list.\n";
  const std::string groupFailed =
      "Failed to launch. No -selectednodegroupid argument provided and unable to generate "
      "Available NodeGroup list.\n";
  const struct {
    int launchType;
    int listed;
    int result;
    int action;
    std::string err;
  } cases[] = {
      {3, CHOOSER_LIST_PRINTED, 1, ACTION_LAUNCH_NOT_SELECTED, ""},
      {3, CHOOSER_LIST_FAILED, 0, ACTION_LAUNCH_NOT_SELECTED, nodeFailed},
      {4, CHOOSER_LIST_PRINTED, 1, ACTION_NODEGROUP_NOT_SELECTED, ""},
      {4, CHOOSER_LIST_FAILED, 0, ACTION_NODEGROUP_NOT_SELECTED, groupFailed},
      {4, CHOOSER_NO_LIST, 0, ACTION_LAUNCH, ""},
  };
  for (const auto& c : cases) {
    // The road changes the action, so it is put back before each case.
    Context().action = ACTION_LAUNCH;
    out_.clear();
    err_.clear();
    listResult_ = c.listed;
    const std::string reply = R"({"uriQorLauncher":"l","profileId":"pp","Id":"ii","launchType":)" +
                              std::to_string(c.launchType) + "}";
    EXPECT_EQ(Run(Json(reply)), c.result);
    EXPECT_EQ(Context().action, c.action);
    EXPECT_EQ(out_, "");
    EXPECT_EQ(err_, c.err);
    // The reply's profile and session ids are stored in every case, whatever the chooser returns.
    EXPECT_EQ(Context().selectionProfileId, L"pp");
    EXPECT_EQ(Context().selectionSessionId, L"ii");
    EXPECT_TRUE(HandleWasReset());
  }
  // No case follows the reply's link, because each ends at a chooser.
  EXPECT_TRUE(links_.empty());
}

TEST_F(LaunchRequestTest, ReuseListWithAndWithoutRows) {
  const std::string reply = Json(R"({"uriQorLauncher":"l","launchType":2,"sessions":[{},{}]})");
  // When no row parses, the reuse list is never shown: the result is 0 and the action still
  // becomes not-selected.
  rowResult_ = -1;
  EXPECT_EQ(Run(reply), 0);
  EXPECT_EQ(Context().action, ACTION_LAUNCH_NOT_SELECTED);
  EXPECT_TRUE(calls_.empty());
  EXPECT_TRUE(HandleWasReset());

  rowResult_ = 0;
  Context().action = ACTION_LAUNCH;
  // When the rows parse, the list is shown with both array items while the reply is still alive,
  // and the result is 1.
  EXPECT_EQ(Run(reply), 1);
  EXPECT_EQ(calls_, std::vector<std::string>{"reuse list"});
  EXPECT_EQ(reuseItems_, 2);
  EXPECT_EQ(Context().action, ACTION_LAUNCH_NOT_SELECTED);
  EXPECT_TRUE(HandleWasReset());
}

TEST_F(LaunchRequestTest, RegistrationRepeatsTheRequestOnce) {
  // With auto-registration on, a 403 reply leads to a registration call before any repeat.
  Context().autoRegister = true;
  const std::string refused = R"({"status": 403, "body": ""})";
  const struct {
    int registered;
    std::string replies;
    int result;
    size_t requests;
    size_t registrations;
  } cases[] = {
      {1, refused + ", " + Json(R"({"uriQorLauncher":"l"})"), 1, 2, 1},
      {0, refused, 0, 1, 1},
      {1, refused + ", " + refused, 0, 2, 2},  // the repeat asks again but is not repeated
  };
  for (const auto& c : cases) {
    calls_.clear();
    registered_ = c.registered;
    // The result is 1 only when a registration succeeds and the repeated request is answered with
    // a link.
    EXPECT_EQ(Run(c.replies), c.result);
    EXPECT_EQ(calls_, std::vector<std::string>(c.registrations, "register"));
    EXPECT_EQ(server_.Requests().size(), c.requests);
    EXPECT_TRUE(HandleWasReset());
  }
}

TEST_F(LaunchRequestTest, WebRoadEndsTheRunWithTheOpenersResult) {
  // The space in the address is kept when it is handed to the opener and when it is printed.
  EXPECT_EQ(Run(Json(R"({"uriQorWebClient":"https://w/a b"})")), 0);
  EXPECT_EQ(exitCodes_, std::vector<int>{5});
  EXPECT_EQ(opened_, std::vector<CWString>{L"https://w/a b"});
  EXPECT_EQ(err_,
            "\nThe web client could not be opened with xdg-open: Access is denied. (5).\nOpen this "
            "address in a browser: https://w/a b\n\n");
  EXPECT_TRUE(HandleWasReset());
  err_.clear();

  // The file address is refused before the opener is called again: opened_ and exitCodes_ keep one
  // entry each, and RequestLaunch still returns 0.
  EXPECT_EQ(Run(Json(R"({"uriQorWebClient":"file:///etc/passwd"})")), 0);
  EXPECT_EQ(opened_.size(), 1u);
  EXPECT_EQ(exitCodes_.size(), 1u);
  EXPECT_EQ(err_,
            "\nWeb Client launch is not possible because the Web Client URI is not an http or "
            "https address.\n\n");
  EXPECT_TRUE(HandleWasReset());
}

TEST_F(LaunchRequestTest, LinkRoadAndWhatTheReplySaysBeyondIt) {
  const std::string link = "qor12://h/launch?protocol=s/12.1/SECRETUSER/SECRETPART";
  linkAccepted_ = false;
  // A refused link makes RequestLaunch return 0; the error text stops before the link's user part,
  // and neither standard error nor the log contains SECRET.
  EXPECT_EQ(Run(Json(R"({"uriQorLauncher":")" + link + R"("})")), 0);
  EXPECT_EQ(links_, std::vector<CWString>{CWString(link)});
  EXPECT_NE(err_.find("Failed to initialize Launch Parameters with qor12://h/launch?protocol="),
            std::string::npos);
  EXPECT_EQ(err_.find("SECRET"), std::string::npos);
  EXPECT_EQ(log_.Take().find(L"SECRET"), std::wstring::npos);

  linkAccepted_ = true;
  // A resume command line leads to a return of 1, with the state line on standard output.
  EXPECT_EQ(Run(Json(R"({"uriQorLauncher":"l","launchCmdLine":"-resume","state":4})")), 1);
  EXPECT_EQ(out_, "XSession state is: 4.\n");
  out_.clear();
  err_.clear();
  // A join reply with state 3 returns 0, and both lines go to standard error.
  EXPECT_EQ(Run(Json(R"({"uriQorLauncher":"l","launchCmdLine":"-join","state":3})")), 0);
  EXPECT_EQ(err_,
            "\nRemote session is not able to be joined. Session state 0-3 is no longer "
            "joinable.\n\nXSession state is: 3, no qorc launch required.\n");
  EXPECT_EQ(out_, "");
  err_.clear();
  // A reply that names a profile, address, creation and session id reports the existing session
  // and returns 0 without starting a client.
  EXPECT_EQ(Run(Json(R"({"uriQorLauncher":"l","profileId":"P","ip":"","created":"","Id":"S"})")),
            0);
  EXPECT_EQ(out_, "");
  EXPECT_EQ(err_, "No local client launch required.  ProfileId P started in existing session S.\n");
  EXPECT_TRUE(HandleWasReset());
}

TEST_F(LaunchRequestTest, ListsInsteadOfARequestWithoutASessionId) {
  // Each action, with a printed list or with no list, is tried without a session id.
  for (const int action : {ACTION_RESUME, ACTION_JOIN}) {
    for (const int listed : {CHOOSER_LIST_PRINTED, CHOOSER_NO_LIST}) {
      calls_.clear();
      Context().action = action;
      listResult_ = listed;
      // Without a session id, resume and join show their list instead of asking the server; the
      // result is 1 only when a list was printed.
      EXPECT_EQ(Run(""), listed == CHOOSER_LIST_PRINTED ? 1 : 0);
      EXPECT_EQ(calls_,
                std::vector<std::string>{action == ACTION_RESUME ? "resume list" : "join list"});
      EXPECT_TRUE(server_.Requests().empty());
    }
  }
}

TEST_F(LaunchRequestTest, TransferFailureOnStandardErrorOnly) {
  // Port 1 is closed, so the transfer fails; the message's middle holds a time and is not checked.
  Context().serverPort = L"1";
  EXPECT_EQ(RequestLaunch(Context(), ops_), 0);
  EXPECT_TRUE(
      err_.starts_with("\n\nThe server http://127.0.0.1:1 could not be reached: Failed to "
                       "connect to 127.0.0.1 port 1 after "))
      << err_;
  EXPECT_TRUE(err_.ends_with(": Couldn't connect to server. (7).\n\n")) << err_;
  EXPECT_EQ(out_, "");
  // The handle is reset on the failure road too.
  EXPECT_TRUE(HandleWasReset());
}

}  // namespace
}  // namespace qortest
