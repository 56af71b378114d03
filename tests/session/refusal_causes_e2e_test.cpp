// Refusals that name their own cause: each road once gave a wrong or no reason, or none in the
// log. Every row is one run of the built launcher with its exit code, its whole standard output,
// the cause on standard error and the cause in the log.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "tests/session/shortcut_fixtures.h"
#include "tests/support/fixture_server.h"
#include "tests/support/proxy_peers.h"
#include "tests/support/sandbox.h"
#include "tests/support/sandbox_files.h"

namespace qortest {
namespace {

namespace fs = std::filesystem;

// Marks in a row's texts (@SERVER@, @PORT@, @PROXY@, @SANDBOX@) that stand for this run's
// values.
struct Places {
  std::string server;  // the fixture server's host and port
  // Kept apart from server because the link summary prints "WebPort: @PORT@" with the port alone
  // and no host.
  std::string port;    // the fixture server's port
  std::string proxy;   // tinyproxy's host and port
  std::string root;    // the sandbox's folder
};

std::string Expand(std::string text, const Places& places) {
  const std::pair<const char*, const std::string*> names[] = {{"@SERVER@", &places.server},
                                                              {"@PORT@", &places.port},
                                                              {"@PROXY@", &places.proxy},
                                                              {"@SANDBOX@", &places.root}};
  for (const auto& [name, value] : names) {
    // Each search restarts from the beginning, so a string with several occurrences of the same
    // mark, such as the doubled kLinkSummary, has all of them replaced.
    for (size_t at; (at = text.find(name)) != std::string::npos;) {
      // The name is a C string, so its length comes from a temporary std::string.
      text.replace(at, std::string(name).size(), *value);
    }
  }
  return text;
}

// One launcher run and what it must produce; args, env values, out, err and logged may hold the
// marks that Expand fills in.
struct Road {
  const char* name;
  std::vector<std::string> args;
  EnvList env;
  // Compared exactly with the launcher's exit status.
  int exitCode;
  std::string out;     // the whole of standard output
  std::string err;     // a part of standard error; "" when it must stay empty
  std::string logged;  // a part of the log
  // Run on the row's fresh sandbox before the launcher starts; nullptr when the row needs nothing
  // set up.
  std::function<void(const Sandbox&)> prepare;
};

// Writes a user registry hive whose qor12 command points at /usr/bin/true and creates the Desktop
// folder, so the shortcut rows run against a registered launcher and an existing destination
// folder.
void RegisterLauncher(const Sandbox& sandbox) {
  std::ofstream(sandbox.registry + "/user.reg")
      << Qor12CommandHive("HKEY_CURRENT_USER", QuotedCommand("/usr/bin/true"));
  fs::create_directories(sandbox.home + "/Desktop");
}

// Builds createshortcut arguments for profile P; the destination is appended to the sandbox's
// Desktop path, so "" leaves the folder itself and "none/x" reaches into a folder that does not
// exist.
std::vector<std::string> Shortcut(const std::string& url, const std::string& destination) {
  return {"-action",      "createshortcut",
          "-url",         url,
          "-profileid",   "P",
          "-destination", "@SANDBOX@/home/Desktop/" + destination};
}

// A launch link of the fixture server whose runtime `rt` is fetched first.
std::string Link(const std::string& extra = "") {
  // The extra text lands right after rt, so Link("/../..") gives requires=rt/../.., the value
  // quoted in the path-leaving row's expected message.
  return "qor12://@SERVER@/launch?param1=x&param2=0&requires=rt" + extra +
         "&protocol=H/user/token/login/sid";
}

// The summary a launch link of Link() prints at start-up and again when it acts on it.
constexpr char kLinkSummary[] =
    "\nProtocol: qor12\nHost: 127.0.0.1\nWebPort: @PORT@\nAction: launch\nLauncherVersion: \n"
    "Param1: x\nParam2: 0\nParamUnknown: \n\n";

// The fixture server returns this as uriQorWebClient, and the web-client row expects it back in
// the browser message.
constexpr char kWebAddress[] = "http://127.0.0.1:1/web?session=s1";

std::vector<Road> Roads() {
  // Only a part of standard error is matched, so this prefix checks that the link was refused
  // without pinning the text that follows it.
  const std::string refusedLink =
      "\nFailed to initialize launch parameters.\n\nArguments incorrect: ";
  return {
      {"shortcut destination naming a folder",
       Shortcut("https://127.0.0.1:9/", ""),
       {},
       161,
       "",
       "names a folder, not a file",
       "names a folder, not a file",
       RegisterLauncher},
      {"shortcut server URL of another scheme",
       Shortcut("ftp://127.0.0.1/", "x"),
       {},
       3,
       "",
       "Server URL must begin with http:// or https://, not ftp://.",
       "Server URL must begin with http:// or https://, not ftp://.",
       RegisterLauncher},
      {"shortcut destination with a forbidden character",
       Shortcut("https://127.0.0.1:9/", "x?"),
       {},
       161,
       "",
       "because it contains invalid ?",
       "because it contains invalid ?",
       RegisterLauncher},
      {"shortcut in a missing folder",
       Shortcut("https://127.0.0.1:9/", "none/x"),
       {},
       2,
       "",
       "Failed to create shortcut at @SANDBOX@/home/Desktop/none/x.desktop.",
       "Failed to create shortcut at @SANDBOX@/home/Desktop/none/x.desktop.",
       RegisterLauncher},
      {"verbose logging stopped when it is off",
       {"-stopverboselogging"},
       {},
       0,
       "Logging already disabled\r\n",
       "",
       "Logging already disabled",
       nullptr},
      {"proxy refusing the credentials of a plain request",
       {Link()},
       {{"QORLAUNCHER_PROXY", "http://alice:wrong@@PROXY@"}},
       2,
       std::string(kLinkSummary) + kLinkSummary + "\nStarting a session\n",
       "The proxy refused the credentials (HTTP status 401).",
       "The proxy refused the credentials (HTTP status 401).",
       nullptr},
      {"link with an unknown action",
       {"qor12://@SERVER@/nosuch?param1=x&protocol=H/u/t/l/s"},
       {},
       87,
       "",
       refusedLink,
       "The link's action \"nosuch\" is none of",
       nullptr},
      {"link whose runtime leaves its folder",
       {Link("/../..")},
       {},
       87,
       "",
       "The link's requires= value \"rt/../..\" is not a plain file name.",
       "The link's requires= value \"rt/../..\" is not a plain file name.",
       nullptr},
      {"link of an unknown scheme",
       {"qor13://@SERVER@/launch?param1=x&protocol=H/u/t/l/s"},
       {},
       87,
       "",
       "The link's scheme \"qor13\" is not one this launcher opens",
       "The link's scheme \"qor13\" is not one this launcher opens",
       nullptr},
      {"web client without xdg-open",
       {"-action", "launch", "-url", "http://@SERVER@", "-profileid", "P", "-keyauth", "K"},
       {{"PATH", "@SANDBOX@/bin"}},
       2,
       "",
       std::string("Open this address in a browser: ") + kWebAddress + "\n",
       std::string("Open this address in a browser: ") + kWebAddress,
       [](const Sandbox& sandbox) { fs::create_directories(sandbox.root + "/bin"); }},
      {"Firefox profile merged by -register",
       {"-register"},
       {},
       0,
       "",
       "",
       "p.default/mimeTypes.rdf: the entries it lacked were merged in.",
       [](const Sandbox& sandbox) {
         // The profile folder p.default is created empty and named as the default profile in
         // profiles.ini, so it holds no mimeTypes.rdf before -register runs.
         const std::string firefox = sandbox.config + "/mozilla/firefox";
         fs::create_directories(firefox + "/p.default");
         std::ofstream(firefox + "/profiles.ini")
             << "[Profile0]\nName=default\nPath=p.default\nDefault=1\n";
       }},
  };
}

// One fixture server and one tinyproxy serve every row, while each row gets its own sandbox.
TEST(RefusalCausesE2E, EachRoadNamesItsOwnCause) {
  FixtureServer server("");
  ASSERT_TRUE(server.Ready());
  const std::unique_ptr<ProxyPeer> proxy = ProxyPeer::Tinyproxy(MakeRunPassword());
  ASSERT_TRUE(proxy->Ready()) << proxy->Error();
  // Serves the launch route for profile P with a JSON body whose uriQorWebClient is kWebAddress;
  // the web-client row expects that address on standard error and in the log.
  ASSERT_TRUE(
      server.Load("{\"/qor/api/v2/sessions/launch/P\": {\"default\": {\"body\": "
                  "\"{\\\"uriQorWebClient\\\":\\\"" +
                  std::string(kWebAddress) + "\\\"}\"}}}"));
  for (const Road& road : Roads()) {
    SCOPED_TRACE(road.name);
    // A new sandbox for each row keeps one row's registry, home and log from reaching the next.
    Sandbox sandbox;
    if (road.prepare) road.prepare(sandbox);
    const std::string port = std::to_string(server.HttpPort());
    const Places places = {"127.0.0.1:" + port, port, "127.0.0.1:" + std::to_string(proxy->Port()),
                           sandbox.root};
    std::vector<std::string> args;
    for (const std::string& arg : road.args) args.push_back(Expand(arg, places));
    // Every run gets 10-second transfer timeouts, placed ahead of the row's own variables.
    EnvList env = {{"QOR_TEST_TRANSFER_TIMEOUTS_S", "10"}};
    for (const auto& [name, value] : road.env) env.emplace_back(name, Expand(value, places));
    const RunResult result = RunLauncher(sandbox, Edition::Main64, args, env);
    // Standard output and standard error are printed on a mismatch to show why the code differed.
    EXPECT_EQ(result.exitCode, road.exitCode) << result.out << result.err;
    EXPECT_EQ(result.out, Expand(road.out, places));
    // An empty err means standard error must stay empty; otherwise it only has to contain the
    // expanded text.
    if (road.err.empty()) {
      EXPECT_EQ(result.err, "");
    } else {
      EXPECT_NE(result.err.find(Expand(road.err, places)), std::string::npos) << result.err;
    }
    // Every row names a log fragment, including the rows that exit 0, so each cause must also
    // reach the log.
    EXPECT_TRUE(LogHolds(sandbox, Expand(road.logged, places))) << road.logged;
  }
}

}  // namespace
}  // namespace qortest
