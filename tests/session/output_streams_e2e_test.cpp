// What each stream carries, end to end: standard output only what a caller reads as a result (a
// list that parses as JSON, the usage asked for), prompts on the controlling terminal or else on
// standard error, and every reason for a code other than 0 on standard error.
#include <cjson/cJSON.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/fixture_server.h"
#include "tests/support/sandbox.h"

namespace qortest {
namespace {

constexpr char kLaunch[] = "/qor/api/v2/sessions/launch/P";
constexpr char kLogin[] = "/qor/api/v2/users/login";
constexpr char kChooser[] = "/qor/api/v2/site/util/chooser/P";
constexpr char kLinkChooser[] = "/qor/api/v2/site/util/chooser/dashboard/P/user/TOKEN1";
constexpr char kSuspended[] = "/qor/api/v2/sessions";
constexpr char kList[] = R"([{"id":"s1","status":3}])";

// One route of the fixture server's script: `replies` in turn, then `reply` for every request.
std::string Route(const std::string& path, const std::string& reply,
                  const std::string& replies = "") {
  return "\"" + path + "\": {\"replies\": [" + replies + "], \"default\": " + reply + "}";
}

// A reply with `status` whose body is `text`, written as a JSON string.
std::string Reply(const std::string& text, int status = 200) {
  std::string quoted;
  for (char c : text) {
    if (c == '"' || c == '\\') quoted.push_back('\\');
    quoted.push_back(c);
  }
  return "{\"status\": " + std::to_string(status) + ", \"body\": \"" + quoted + "\"}";
}

// The whole of `text` is one JSON array and nothing else.
bool IsJsonList(const std::string& text) {
  const char* end = nullptr;
  cJSON* parsed = cJSON_ParseWithOpts(text.c_str(), &end, true);
  const bool list = cJSON_IsArray(parsed);
  cJSON_Delete(parsed);
  return list;
}

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

struct Road {
  const char* name;
  std::vector<std::string> script;  // routes of the fixture server
  // "URL" stands for the server's address, "LINK" for a selectnode link to it, a leading
  // "SANDBOX" for the sandbox's folder.
  std::vector<std::string> args;
  std::string input;                // piped to standard input
  std::vector<TerminalStep> typed;  // else, when given, a dialogue at the controlling terminal
  int exitCode;
  std::string out;         // standard output exactly (its end for a link, which shows itself)
  std::string err;         // a part of standard error
  std::string shown = "";  // a part of what the terminal showed
  bool jsonList = false;   // standard output must parse as one JSON list
  bool outIsEnd = false;   // `out` is the end of standard output
};

std::vector<Road> Roads() {
  const std::string k403 = Reply(R"({"code":2,"message":"no user"})", 403);
  const std::string nodes = Reply(R"({"profileId":"P","launchType":3,)"
                                  R"("uriQorLauncher":"qor12://h/launch"})");
  const std::vector<std::string> resume = {"-action", "resume", "-url", "URL", "-username", "demo"};
  const std::vector<std::string> launch = {"-action",    "launch", "-url",     "URL",
                                           "-profileid", "P",      "-keyauth", "K"};
  const std::string list = std::string(kList) + "\n";
  return {
      {"password piped, no terminal",
       {Route(kSuspended, Reply(kList))},
       resume,
       "pw\n",
       {},
       0,
       list,
       "Please enter Password: \n",
       "",
       true},
      {"password typed at the terminal, the list piped on",
       {Route(kSuspended, Reply(kList))},
       resume,
       "",
       {{"Please enter Password: ", true, "pw\n"}},
       0,
       list,
       "",
       "Please enter Password: \r\n",
       true},
      {"shortcut prompts piped",
       {},
       {"-action", "createshortcut"},
       "P\nSANDBOX/s\nURL\n",
       {},
       87,
       "",
       "Please enter ProfileId: Please enter full path to Shortcut: Please enter Server URL: "},
      {"command-line error",
       {},
       {"-action", "nosuchword"},
       "",
       {},
       87,
       "",
       "Failed to initialize launch parameters.\nArguments incorrect: ERROR_ACTION\n"
       "Velantis Client Launcher Version 12.5.4.9877\nUsage:"},
      {"cached version without a cached launcher",
       {},
       {"-action", "cachedversion"},
       "",
       {},
       2,
       "",
       "No local cache version available.\n"},
      {"launcher path without a cached launcher",
       {},
       {"-action", "getlauncherpath"},
       "",
       {},
       2,
       "",
       "No local cache version available.\n"},
      {"registration already attempted",
       {Route(kLaunch, nodes, k403 + ", " + k403), Route(kLogin, Reply(R"({"login":"ja"})"))},
       {"-action", "launch", "-url", "URL", "-profileid", "P", "-keyauth", "K", "-autoregister"},
       "",
       {},
       87,
       "",
       "Auto Create User already attempted - will only try once.\n"},
      {"compatible session reused",
       {Route(kLaunch, Reply(R"({"launchType":1,"Id":"S1"})"))},
       launch,
       "",
       {},
       87,
       "",
       "Reusing compatible session S1.  No new session will be launched.\n"},
      {"node list that is not JSON",
       {Route(kLaunch, nodes), Route(kChooser, Reply("oops"))},
       launch,
       "",
       {},
       87,
       "",
       "\nChooser reply is not JSON.\n\nFailed to launch. No -selectednodeid argument provided "
       "and unable to generate Available Node list.\n"},
      {"server not reached",
       {},
       {"-action", "launch", "-url", "http://127.0.0.1:1", "-profileid", "P", "-keyauth", "K"},
       "",
       {},
       87,
       "",
       "The server http://127.0.0.1:1 could not be reached: Failed to connect to 127.0.0.1 port 1 "
       "after "},
      {"selectnode link past the reply ceiling",
       {Route(kLinkChooser, R"({"endless": true})"),
        Route("/qor/api/v1/events/user/TOKEN1", Reply(""))},
       {"LINK"},
       "",
       {},
       87,
       "\nNode Selection required for session launch\n",
       "Launcher's Server get SelectNode chooser list failed. The server's reply is larger than "
       "16777216 bytes; not read.\n",
       "",
       false,
       true},
  };
}

TEST(OutputStreamsE2E, ResultsOnStandardOutputPromptsAndReasonsElsewhere) {
  FixtureServer server("");
  ASSERT_TRUE(server.Ready());
  const std::string url = "http://127.0.0.1:" + std::to_string(server.HttpPort());
  const std::string link = "qor12://127.0.0.1:" + std::to_string(server.HttpPort()) +
                           "/selectnode?profileid=P&sessionid=S&protocol=h/user/TOKEN1/LOGIN1/x";
  for (const Road& road : Roads()) {
    SCOPED_TRACE(road.name);
    std::string script = "{";
    for (const std::string& route : road.script) {
      script += (script.size() > 1 ? ", " : "") + route;
    }
    ASSERT_TRUE(server.Reset());
    ASSERT_TRUE(server.Load(script + "}"));
    Sandbox sandbox;
    std::vector<std::string> args = road.args;
    for (std::string& arg : args) {
      if (arg == "URL") arg = url;
      if (arg == "LINK") arg = link;
      if (arg.starts_with("SANDBOX")) arg.replace(0, 7, sandbox.root);
    }
    std::string input = road.input;
    for (size_t at = input.find("URL"); at != std::string::npos; at = input.find("URL")) {
      input.replace(at, 3, url);
    }
    for (size_t at = input.find("SANDBOX"); at != std::string::npos; at = input.find("SANDBOX")) {
      input.replace(at, 7, sandbox.root);
    }
    const RunResult result = road.typed.empty()
                                 ? RunLauncher(sandbox, Edition::Main64, args, {}, input)
                                 : RunLauncherDialogue(sandbox, Edition::Main64, args, road.typed);
    EXPECT_EQ(result.exitCode, road.exitCode) << result.out << result.err;
    if (road.outIsEnd) {
      EXPECT_TRUE(result.out.ends_with(road.out)) << result.out;
    } else {
      EXPECT_EQ(result.out, road.out);
    }
    if (road.jsonList) {
      EXPECT_TRUE(IsJsonList(result.out)) << result.out;
    }
    EXPECT_TRUE(Contains(result.err, road.err)) << result.err;
    EXPECT_TRUE(Contains(result.terminal, road.shown)) << result.terminal;
    EXPECT_FALSE(Contains(result.out, "Please enter")) << result.out;
    if (!road.typed.empty()) {
      EXPECT_FALSE(Contains(result.err, "Please enter")) << result.err;
    }
    if (road.exitCode != 0) {
      EXPECT_FALSE(road.err.empty());
      EXPECT_FALSE(Contains(result.out, road.err)) << result.out;
    }
  }
}

}  // namespace
}  // namespace qortest
