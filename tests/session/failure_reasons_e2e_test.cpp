// Runs that end with a code other than 0 say why: each road here once ended without a word, and
// now leaves its reason on standard error and in the log.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/fixture_server.h"
#include "tests/support/runtime_fixture.h"
#include "tests/support/sandbox.h"
#include "tests/support/sandbox_files.h"

namespace qortest {
namespace {

namespace fs = std::filesystem;

constexpr char kLaunch[] = "/qor/api/v2/sessions/launch/P";
constexpr char kLogin[] = "/qor/api/v2/users/login";
constexpr char kServerVersion[] = "/qor/api/v2/site/compatibility/launcherversion/";

// Creates any missing parent folders first, so a road can write a deep path such as the Firefox
// profiles.ini in one call. Earlier content is truncated, and the mode is set after writing so the
// file ends with exactly `mode`.
void WriteFile(const std::string& path, const std::string& bytes, int mode = 0644) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
  chmod(path.c_str(), mode);
}

// One route of the fixture server's script answering every request with `reply`.
std::string Route(const std::string& path, const std::string& reply) {
  // For example, Route("/a", "{\"status\": 500}") gives "\"/a\": {\"default\": {\"status\":
  // 500}}". This is a fragment without outer braces; the test joins fragments with ", " and wraps
  // them in one object.
  return "\"" + path + "\": {\"default\": " + reply + "}";
}

// A 200 reply whose body is `json`, written as a JSON string.
std::string Body(const std::string& json) {
  // Only quotes and backslashes are escaped. For example, Body(R"({"login":"a"})") yields {"body":
  // "{\"login\":\"a\"}"}, so the server sends the inner JSON text as the reply body.
  std::string quoted;
  for (char c : json) {
    if (c == '"' || c == '\\') quoted.push_back('\\');
    quoted.push_back(c);
  }
  return "{\"body\": \"" + quoted + "\"}";
}

// How a road's run is set up beyond its arguments.
struct RunSetup {
  // When program is empty, this chooses which built launcher RunLauncher starts; otherwise
  // RunProgram is used and this field plays no part.
  Edition edition = Edition::Main64;
  std::string program;  // empty: the built launcher of `edition`
  // Extra environment for the run. OnlyOnPath puts PATH here, so the launcher's search path
  // becomes that one folder.
  EnvList env;
  std::vector<std::string> routes;  // added to the road's script
};

// One failing run: the exact exit code it must end with, and a reason text that must appear both
// on standard error and in the sandbox's log.
struct Road {
  const char* name;
  std::vector<std::string> script;  // routes of the fixture server
  // "URL" stands for the server's address, a leading "SANDBOX" for the sandbox's folder.
  std::vector<std::string> args;
  int exitCode;
  std::string reason;  // a part of standard error, and of the log
  // Null for roads that need no files. It runs in a fresh sandbox before the script is loaded, so
  // it can add routes naming files it wrote there.
  std::function<void(const Sandbox&, RunSetup&)> prepare;
};

// A command-line launch of profile P with an API key and auto-registration.
std::vector<std::string> Launch() {
  // The test replaces "URL" with the fixture server's address. The two 403 roads pair this launch
  // with a login route.
  return {"-action", "launch", "-url", "URL", "-profileid", "P", "-keyauth", "K", "-autoregister"};
}

void InstallFolderHolding(const Sandbox& sandbox, const std::string& manifest) {
  const std::string folder = sandbox.root + "/install";
  fs::create_directories(folder);
  if (!manifest.empty()) WriteFile(folder + "/rt.xml", manifest);
  WriteLauncherSettings(sandbox, "\"INSTALLDIR\"=\"" + folder + "\"\n");
}

// A folder on PATH holding a stand-in xdg-open, or nothing at all.
void OnlyOnPath(const Sandbox& sandbox, RunSetup& run, bool withOpener) {
  const std::string folder = sandbox.root + "/bin";
  fs::create_directories(folder);
  if (withOpener) WriteFile(folder + "/xdg-open", "#!/bin/sh\nexit 0\n", 0755);
  run.env.emplace_back("PATH", folder);
}

std::vector<Road> Roads() {
  // A 403 reply whose body is JSON with its quotes escaped inside the outer string; two roads use
  // it for the launch path.
  const std::string k403 = R"({"status": 403, "body": "{\"code\":2,\"message\":\"no user\"}"})";
  return {
      {"secure extraction without its manifest",
       {},
       {"-action", "secureextract", "-runtime", "rt"},
       2,
       "Secure Launch failure.  Missing runtime XML",
       [](const Sandbox& sandbox, RunSetup&) { InstallFolderHolding(sandbox, ""); }},
      {"secure extraction of a manifest that does not load",
       {},
       {"-action", "secureextract", "-runtime", "rt"},
       13,
       "could not be initialized",
       [](const Sandbox& sandbox, RunSetup&) { InstallFolderHolding(sandbox, "not a manifest"); }},
      {"web client without xdg-open",
       {Route(kLaunch, Body(R"({"uriQorWebClient":"http://127.0.0.1:1/web"})"))},
       Launch(),
       2,
       "xdg-open was not found",
       [](const Sandbox& sandbox, RunSetup& run) { OnlyOnPath(sandbox, run, false); }},
      {"web client address beyond the argument limit",
       {Route(kLaunch, Body(R"({"uriQorWebClient":"http://127.0.0.1:1/)" +
                            std::string(200000, 'a') + "\"}"))},
       Launch(),
       206,
       "longer than the system allows",
       [](const Sandbox& sandbox, RunSetup& run) { OnlyOnPath(sandbox, run, true); }},
      {"shortcut without a registered launcher",
       {},
       {"-action", "createshortcut", "-url", "URL", "-profileid", "P", "-destination", "SANDBOX/s"},
       87,
       "Unable to locate base Launcher application path",
       nullptr},
      {"shortcut link",
       {},
       {"qor12://127.0.0.1/shortcut?profileid=P"},
       3,
       "Missing shortcut destination cannot create shortcut.",
       nullptr},
      {"-register without a Firefox profile",
       {},
       {"-register"},
       1,
       "No Firefox profile found",
       nullptr},
      {"-register with an unreadable Local State",
       {},
       {"-register"},
       1,
       "Local State cannot be read",
       [](const Sandbox& sandbox, RunSetup&) {
         // A profiles.ini naming a default profile whose folder exists, so the run has a Firefox
         // profile and goes on to Local State.
         WriteFile(sandbox.config + "/mozilla/firefox/profiles.ini",
                   "[Profile0]\nName=default\nPath=p.default\nDefault=1\n");
         fs::create_directories(sandbox.config + "/mozilla/firefox/p.default");
         fs::create_directories(sandbox.config + "/chromium");
         // A FIFO at Local State's name: the path exists but is not a regular file.
         mkfifo((sandbox.config + "/chromium/Local State").c_str(), 0600);
       }},
      {"credentials not given",
       {},
       {"-action", "launch", "-url", "URL", "-profileid", "P"},
       2,
       "No user name or password given",
       nullptr},
      {"registration reply with a one-character login",
       {"\"" + std::string(kLaunch) + "\": {\"default\": " + k403 + "}",
        Route(kLogin, Body(R"({"login":"a"})"))},
       Launch(),
       87,
       "Unable to autoregister login properly.",
       nullptr},
      {"registration reply that is not JSON",
       {"\"" + std::string(kLaunch) + "\": {\"default\": " + k403 + "}",
        Route(kLogin, Body("welcome"))},
       Launch(),
       87,
       "Unable to convert response to JSON.",
       nullptr},
      {"reuse list without a session",
       {Route(kLaunch, Body(R"({"launchType":2,"uriQorLauncher":"qor12://h/launch",)"
                            R"("sessions":[]})"))},
       Launch(),
       87,
       "listed none that can be read",
       nullptr},
      {"server launcher version cut off",
       {Route(kServerVersion, R"({"reset": -1})")},
       {"-action", "serverlauncherdownloadurl", "-url", "URL"},
       2,
       "Launcher's Server get launcher version failed.",
       nullptr},
      {"server launcher version refused",
       {Route(kServerVersion, R"({"status": 500, "body": "<html>down</html>"})")},
       {"-action", "serverlauncherdownloadurl", "-url", "URL"},
       2,
       "Launcher's Server get launcher version failed. HTTP status 500.",
       nullptr},
      {"launch reply that is not JSON",
       {Route(kLaunch, Body("plain text"))},
       Launch(),
       87,
       "did not reply with either a Native Client or Web Client URI value",
       nullptr},
      {"server launcher version empty",
       {Route(kServerVersion, Body(""))},
       {"-action", "serverlauncherversion", "-url", "URL"},
       2,
       "Server launcher version answer is not a version.",
       nullptr},
      {"launcher package not on the server",
       {Route(kServerVersion, Body("12.9.0.1"))},
       {"-action", "serverlauncherdownloadurl", "-url", "URL", "-get"},
       22,
       "Fail to download QOR Launcher package file!",
       nullptr},
      {"cleanup of the home folder",
       {},
       {"-action", "cleanup"},
       2,
       "Refusing to clean the cache in",
       [](const Sandbox& sandbox, RunSetup&) {
         // The storage folder is set to %HOME%; the expected reason is the launcher refusing to
         // clean it.
         WriteLauncherSettings(sandbox, "\"BinaryStorageFolder\"=\"%HOME%\"\n");
       }},
      {"launcher package failing its check after unpacking",
       {Route(kServerVersion, Body("12.0.10.5"))},
       {"-action", "serverlauncherdownloadurl", "-url", "URL", "-get"},
       3,
       "failed its check after unpacking",
       [](const Sandbox& sandbox, RunSetup& run) {
         RuntimeSpec refused = LauncherPackageSpec("12.0.10.5");
         refused.format = ManifestFormat::VersionedUnsigned;
         const std::string zip = sandbox.root + "/package.zip";
         WriteFile(zip, BuildRuntime(refused).zip);
         // The package path carries the same version as the version reply. body_file makes the
         // server send the zip just written into the sandbox.
         run.routes.push_back(
             "\"/qor/packages/launcher/qorlauncher-12.0.10.5-linux-all.zip\": {\"default\": "
             "{\"body_file\": \"" +
             zip + "\"}}");
       }},
      {"verbose marker name taken by a folder",
       {},
       {"-stopverboselogging"},
       255,
       "could not be removed",
       [](const Sandbox& sandbox, RunSetup&) {
         // A folder, not a file, sits at the marker's name, so -stopverboselogging must report
         // that the marker could not be removed.
         fs::create_directories(sandbox.home + "/.qorc-webcache/.qorlauncher-verbose");
       }},
      {"verbose marker name taken by a link",
       {},
       {"-startverboselogging"},
       17,
       "could not be created: File exists",
       [](const Sandbox& sandbox, RunSetup&) {
         const std::string folder = sandbox.home + "/.qorc-webcache";
         fs::create_directories(folder);
         // owner_all leaves the folder at mode 0700.
         fs::permissions(folder, fs::perms::owner_all);
         // A link to a target that does not exist. The marker's name is taken even though the link
         // leads nowhere, so creating the marker reports "File exists".
         fs::create_symlink(sandbox.tmp + "/nowhere", folder + "/.qorlauncher-verbose");
       }},
      {"twin that cannot be started",
       {},
       {"-action", "cachedversion"},
       5,
       "qorlauncherl64 could not be started",
       [](const Sandbox& sandbox, RunSetup& run) {
         const std::string folder = sandbox.root + "/editions/";
         fs::create_directories(folder);
         fs::copy_file(LauncherPath(Edition::Compat32), folder + "qorlauncherl");
         // The twin is written with mode 0644, without execute bits, so the copied launcher cannot
         // start it.
         WriteFile(folder + "qorlauncherl64", "#!/bin/sh\nexit 0\n", 0644);
         run.edition = Edition::Compat32;
         // A non-empty program makes the test use RunProgram with this copy instead of a built
         // launcher.
         run.program = folder + "qorlauncherl";
         run.env.emplace_back("QOR_TEST_32ON64", "1");
       }},
  };
}

TEST(FailureReasonsE2E, EveryRoadSaysWhyOnStandardErrorAndInTheLog) {
  // One server serves every road. Each road gets its own sandbox and a script loaded after Reset.
  FixtureServer server("");
  ASSERT_TRUE(server.Ready());
  const std::string url = "http://127.0.0.1:" + std::to_string(server.HttpPort());
  for (const Road& road : Roads()) {
    SCOPED_TRACE(road.name);
    // The separator is added only once the script holds more than "{". Two routes give "{r1, r2}",
    // and none give "{}".
    std::string script = "{";
    for (const std::string& route : road.script) {
      script += (script.size() > 1 ? ", " : "") + route;
    }
    Sandbox sandbox;
    RunSetup run;
    // prepare runs before run.routes is read, because it may fill that list.
    if (road.prepare) road.prepare(sandbox, run);
    for (const std::string& route : run.routes) {
      script += (script.size() > 1 ? ", " : "") + route;
    }
    ASSERT_TRUE(server.Reset());
    ASSERT_TRUE(server.Load(script + "}"));
    std::vector<std::string> args = road.args;
    for (std::string& arg : args) {
      if (arg == "URL") arg = url;
      // Replaces the 7 characters of "SANDBOX": "SANDBOX/s" becomes the sandbox root followed by
      // "/s".
      if (arg.starts_with("SANDBOX")) arg.replace(0, 7, sandbox.root);
    }
    const RunResult result = run.program.empty() ? RunLauncher(sandbox, run.edition, args, run.env)
                                                 : RunProgram(sandbox, run.program, args, run.env);
    EXPECT_EQ(result.exitCode, road.exitCode) << result.out << result.err;
    // Each reason is matched as a substring, so a road may give only the distinctive part of a
    // longer message.
    EXPECT_NE(result.err.find(road.reason), std::string::npos) << result.err;
    // The same text must also be in the sandbox's log, so a reason shown only on the terminal
    // fails.
    EXPECT_TRUE(LogHolds(sandbox, road.reason)) << road.reason;
  }
}

}  // namespace
}  // namespace qortest
