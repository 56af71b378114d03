// The launch reply: its members in any case and type, the road each reply takes with its text,
// and what a reply that led to a link says beyond it.
#include "session/launch_reply.h"

#include <gtest/gtest.h>

#include <string>

#include "server/http_status_text.h"

namespace {

// web and autoRegister stand for the -web and -autoregister flags; road and text are the expected
// decision.
struct ReplyCase {
  const char* name;
  long status;
  std::string body;
  bool web;
  bool autoRegister;
  LaunchRoad road;
  std::wstring text;
};

TEST(LaunchReplyTest, RoadsAndTexts) {
  const std::wstring notWeb =
      L"Web Client launch is not possible because the Web Client URI is not an http or https "
      L"address.\n";
  const std::wstring noAddress =
      L"Launch is not possible because Server did not reply with either a Native Client or Web "
      L"Client URI value.\n";
  // Member names match in any case, with a later duplicate overriding an earlier one, while
  // searches inside the link's value such as selectnode keep case. Control bytes in shown text
  // come out escaped, as ESC shows as \x1B. Under -autoregister, a 403 registers unless its code
  // is 1; code 2 registers even with the same message.
  const ReplyCase cases[] = {
      {"reuse wins", 200, R"({"launchType":1,"Id":"s\u001b1","uriQorLauncher":"l"})", false, false,
       ROAD_REUSED, L"Reusing compatible session s\\x1B1.  No new session will be launched.\n"},
      {"reuse without Id", 200, R"({"launchType":1})", false, false, ROAD_REUSED,
       L"Reusing compatible session .  No new session will be launched.\n"},
      {"no address", 200, R"({"uriQorLauncher":5})", false, false, ROAD_NO_ADDRESS, noAddress},
      {"web alone", 200, R"({"uriQorWebClient":"https://w/x"})", false, false, ROAD_WEB, L""},
      {"both with -web", 200, R"({"uriQorLauncher":"l","uriQorWebClient":"HTTP://w"})", true, false,
       ROAD_WEB, L""},
      {"both without -web", 200, R"({"uriQorLauncher":"l","uriQorWebClient":"https://w"})", false,
       false, ROAD_LINK, L""},
      {"-web, native only", 200, R"({"uriQorLauncher":"l"})", true, false, ROAD_NATIVE_REQUIRED,
       L"Web Client launch is not possible because session requires Native Client.\n"},
      {"-web, native only, launchType 5", 200, R"({"uriQorLauncher":"l","launchType":5})", true,
       false, ROAD_LINK, L""},
      {"file address", 200, R"({"uriQorWebClient":"file:///etc/passwd"})", false, false,
       ROAD_WEB_REFUSED, notWeb},
      {"no host", 200, R"({"uriQorWebClient":"https:///x"})", false, false, ROAD_WEB_REFUSED,
       notWeb},
      {"handler", 200, R"({"uriQorLauncher":"l","uriQorWebClient":"ms-x:run"})", true, false,
       ROAD_WEB_REFUSED, notWeb},
      {"capital names", 200, R"({"URIQORLAUNCHER":"qor12://h/selectnodegroup","launchType":3})",
       false, false, ROAD_NODE_GROUP_LIST, L""},
      {"select node", 200, R"({"uriQorLauncher":"qor12://h/selectnode"})", false, false,
       ROAD_NODE_LIST, L""},
      {"node by type", 200, R"({"uriQorLauncher":"l","launchType":3})", false, false,
       ROAD_NODE_LIST, L""},
      {"reuse list", 200, R"({"uriQorLauncher":"l","launchType":2})", false, false, ROAD_REUSE_LIST,
       L""},
      {"select session", 200, R"({"uriQorLauncher":"x/selectsession"})", false, false,
       ROAD_REUSE_LIST, L""},
      {"searches keep case", 200, R"({"uriQorLauncher":"x/SelectNode"})", false, false, ROAD_LINK,
       L""},
      {"later member wins", 200, R"({"launchType":1,"LAUNCHTYPE":0,"uriQorLauncher":"l"})", false,
       false, ROAD_LINK, L""},
      {"trailing text", 200, R"({"launchType":1} and more)", false, false, ROAD_REUSED,
       L"Reusing compatible session .  No new session will be launched.\n"},
      // Not JSON: nothing names a runtime to start.
      {"empty 200", 200, "", false, false, ROAD_NO_ADDRESS, noAddress},
      {"blank 200", 200, "  \n", false, false, ROAD_NO_ADDRESS, noAddress},
      {"text 200", 200, "started", false, false, ROAD_NO_ADDRESS, noAddress},
      {"text 200 with -web", 200, "<html>", true, false, ROAD_NO_ADDRESS, noAddress},
      {"500 with JSON", 500, R"({"code":5,"message":"bo\u0007om"})", false, false, ROAD_FAILED,
       L"Launcher's server request failed.  Error code 5 (500)\nServer reply: bo\\x07om\n"},
      {"empty 404", 404, "", false, false, ROAD_FAILED,
       L"Launcher's server request failed.  Error code 0 (404)\nServer reply: \n"},
      {"403 not JSON registers", 403, "nope", false, true, ROAD_AUTO_REGISTER, L""},
      {"403 other code registers", 403, R"({"code":2,"message":"ProfileAccessDenied"})", false,
       true, ROAD_AUTO_REGISTER, L""},
      {"403 access denied", 403, R"({"code":1,"message":"profileaccessdenied"})", false, true,
       ROAD_FAILED,
       L"Launcher's server request failed.  Error code 1 (403)\nServer reply: "
       L"profileaccessdenied\n"},
      {"403 without -autoregister", 403, "", false, false, ROAD_FAILED,
       L"Launcher's server request failed.  Error code 0 (403)\nServer reply: \n"},
  };
  for (const ReplyCase& c : cases) {
    // The body goes in as pointer and length, not a terminated string; "trailing text" shows that
    // only the first JSON value is read.
    const LaunchDecision decision =
        DecideLaunchReply(c.status, c.body.data(), c.body.size(), c.web, c.autoRegister);
    EXPECT_EQ(decision.road, c.road) << c.name;
    EXPECT_EQ(std::wstring(decision.text), c.text) << c.name;
  }
}

TEST(LaunchReplyTest, NoReplyBufferNamesTheStatus) {
  const LaunchDecision decision = DecideLaunchReply(404, nullptr, 0, false, false);
  EXPECT_EQ(decision.road, ROAD_FAILED);
  // With no buffer at all, the status is named directly, followed by HttpStatusText after "Server
  // reply:" with no space, unlike the "Error code 0 (404)" form used for an empty body.
  EXPECT_EQ(decision.text, L"Launcher's server request failed.  Error code 404\nServer reply:" +
                               HttpStatusText(404) + L"\n");
}

TEST(LaunchReplyTest, MembersByTypeAndPresence) {
  const std::string body =
      R"({"state":"3","STATE":2,"ip":"","created":null,"Id":"a","id":"b","sessions":{},
          "Sessions":[1],"launchCmdLine":"c\u00e9","sharingstate":1e12,"nested":{"Id":"x"}})";
  const LaunchDecision d = DecideLaunchReply(200, body.data(), body.size(), false, false);
  const LaunchReplyMembers& m = d.members;
  // The expected state is 2; the string "3" does not yield it.
  EXPECT_EQ(m.state, 2);
  EXPECT_EQ(m.ip, CWString());  // present though empty
  EXPECT_FALSE(m.created);      // null is not a string
  EXPECT_FALSE(m.profileId);
  // "b" because the later of the Id and id duplicates wins; the nested Id is not read, since only
  // top-level members count.
  EXPECT_EQ(m.id, CWString(L"b"));
  EXPECT_EQ(m.launchCmdLine, CWString(L"c\u00e9"));
  // 1e12 lies beyond int range, so only a positive result is asserted.
  EXPECT_GT(m.sharingState, 0);
  ASSERT_NE(m.sessions, nullptr);
  // sessions is the Sessions array of one element, not the empty object under "sessions".
  EXPECT_EQ(cJSON_GetArraySize(m.sessions), 1);
}

TEST(LaunchReplyTest, WhatALinkedReplySays) {
  const struct {
    const wchar_t* cmdLine;  // null: absent
    int sharingState, state;
    bool started;
    // started decides whether the created member is set, which marks the session as already begun.
    bool resuming, joinRefused, alreadyStarted;
  } cases[] = {
      {L"-resume", 0, 3, true, true, false, false},
      {L"x -resume -join", 0, 3, false, true, true, false},
      {L"-join", 1, 3, true, false, false, false},
      {L"-join", 0, 2, true, false, false, false},
      {L"-Resume", 0, 0, true, false, false, true},
      {nullptr, 0, 0, true, false, false, true},
      {nullptr, 0, 0, false, false, false, false},
  };
  for (const auto& c : cases) {
    LaunchReplyMembers m;
    if (c.cmdLine != nullptr) m.launchCmdLine = CWString(c.cmdLine);
    m.sharingState = c.sharingState;
    m.state = c.state;
    // profileId and ip are fixed in every case, so only the command line, the sharing state, the
    // state and the created member vary.
    m.profileId = CWString(L"P");
    m.ip = CWString();
    if (c.started) m.created = CWString(L"t");
    const LinkedOutcome outcome = DecideLinkedOutcome(m);
    EXPECT_EQ(outcome.resuming, c.resuming);
    EXPECT_EQ(outcome.joinRefused, c.joinRefused);
    EXPECT_EQ(outcome.alreadyStarted, c.alreadyStarted);
  }
}

}  // namespace
