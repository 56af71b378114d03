// The built launchers routing a run: command-line errors with the usage, refused links with
// their secrets masked, and switches that a link cannot trigger.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/fixture_server.h"
#include "tests/support/sandbox.h"
#include "tests/support/sandbox_files.h"
#include "tests/support/utf16_text.h"

namespace {

using qortest::Edition;
using qortest::FilesHolding;

std::string Golden(const char* name) {
  return qortest::ReadFileBytes(std::string(QOR_SOURCE_DIR) + "/tests/fixtures/usage/" + name);
}

bool AnyEntryNamed(const qortest::Sandbox& sandbox, const std::string& name) {
  for (const std::string& entry : sandbox.ListAll()) {
    if (std::filesystem::path(entry).filename() == name) return true;
  }
  return false;
}

TEST(DispatchEndToEnd, CommandLineErrorPrintsItsNameAndTheUsage) {
  qortest::FixtureServer server("");
  ASSERT_TRUE(server.Ready());
  const std::string url = server.HttpUrl("/");
  const struct {
    Edition edition;
    const char* golden;
  } editions[] = {{Edition::Main64, "qorlauncher.txt"}, {Edition::Compat32, "qorlauncherl.txt"}};
  const struct {
    std::vector<std::string> args;
    const char* name;
  } runs[] = {
      {{"-action", "nosuchword"}, "ERROR_ACTION"},
      {{"-v"}, "ERROR_ACTION"},
      {{"-url", url}, "ERROR_ACTION"},
      {{"-action", "selectnode", "-url", url}, "ERROR_ACTION"},
      {{"-action", "Launch", "-url", url, "-profileid", "p"}, "ERROR_ACTION"},
      {{"-action", "launch", "-url", url}, "ERROR_PROFILEID"},
      {{"-action", "launch", "-profileid", "p"}, "ERROR_URL"},
      {{"-action", "secureextract"}, "ERROR_VERSION_EMPTY"},
      {{"-action", "verify", "-url", url, "-proxyurl", "HTTP://"}, "ERROR_PROXYHOST_INVALID"},
      {{"-action", "verify", "-url", url, "-launcherproxyurl", "socks5://:80"},
       "ERROR_LAUNCHERPROXYHOST_INVALID"},
      {{"-action", "verify", "-url", url, "-autoregister", "-email", "e@x"},
       "ERROR_AUTOREGISTER_FULLNAME_EMPTY"},
      {{"-action", "verify", "-url", url, "-autoregister", "-fullname", "F"},
       "ERROR_AUTOREGISTER_EMAIL_EMPTY"},
  };
  for (const auto& e : editions) {
    for (const auto& run : runs) {
      const std::string shown = run.args[0] + " " + (run.args.size() > 1 ? run.args[1] : "");
      qortest::Sandbox sandbox;
      const qortest::RunResult result = qortest::RunLauncher(sandbox, e.edition, run.args);
      EXPECT_EQ(result.signal, 0) << shown;
      EXPECT_EQ(result.exitCode, 87) << shown;
      EXPECT_EQ(result.err, std::string("Failed to initialize launch parameters.\nArguments "
                                        "incorrect: ") +
                                run.name + "\n" + Golden(e.golden))
          << shown;
      EXPECT_EQ(result.out, "") << shown;
    }
  }
  EXPECT_TRUE(server.Requests().empty());
}

// A header value with a line break or another control character, or with bytes that are not
// UTF-8, is refused before anything is sent: the server never sees an injected header line, a
// raw control byte or a key changed into U+FFFD.
TEST(DispatchEndToEnd, HeaderValuesThatWouldNotGoOutAsGivenAreRefusedBeforeAnyRequest) {
  qortest::FixtureServer server("");
  ASSERT_TRUE(server.Ready());
  const std::string url = server.HttpUrl("/");
  const struct {
    const char* option;
    const char* value;
    const char* name;
  } cases[] = {
      {"-keyauth", "K1-b7c2e9\r\nInjected: yes", "ERROR_KEYAUTH_INVALID"},
      {"-headerauth", "[X-A: v1-b7c2e9\r\nInjected: yes]", "ERROR_HEADERAUTH_INVALID"},
      {"-headerauth", "[X-A: v1-b7c2e9\nInjected: yes]", "ERROR_HEADERAUTH_INVALID"},
      {"-proxyheaderauth", "[P: v1-b7c2e9\rInjected: yes]", "ERROR_PROXYHEADERAUTH_INVALID"},
      {"-keyauth", "K1-b7c2e9\x01", "ERROR_KEYAUTH_INVALID"},
      {"-keyauth", "K1-b7c2e9\xff", "ERROR_KEYAUTH_INVALID"},
      {"-headerauth", "[X-A: v1-b7c2e9\x1b[2J]", "ERROR_HEADERAUTH_INVALID"},
      {"-headerauth", "[X-A: v1-b7c2e9\xc3]", "ERROR_HEADERAUTH_INVALID"},
      {"-proxyheaderauth", "[P: v1-b7c2e9\x7f]", "ERROR_PROXYHEADERAUTH_INVALID"},
      {"-proxyheaderauth", "[P: v1-b7c2e9\xed\xa0\x80]", "ERROR_PROXYHEADERAUTH_INVALID"},
  };
  for (const auto& c : cases) {
    qortest::Sandbox sandbox;
    sandbox.Secret("K1-b7c2e9");
    sandbox.Secret("v1-b7c2e9");
    std::vector<std::string> args = {"-action",    "launch", "-url",   url,
                                     "-profileid", "P",      c.option, c.value};
    if (std::string(c.option) == "-proxyheaderauth") {
      args.insert(args.end(), {"-username", "u", "-password", "pw"});
    }
    const qortest::RunResult result = qortest::RunLauncher(sandbox, Edition::Main64, args);
    EXPECT_EQ(result.exitCode, 87) << c.option;
    EXPECT_EQ(result.out, "");
    EXPECT_TRUE(result.err.starts_with(
        std::string("Failed to initialize launch parameters.\nArguments incorrect: ") + c.name +
        "\nThe " + c.option +
        " value holds a control character other than TAB, or bytes that are not UTF-8.\n"))
        << result.err;
  }
  EXPECT_TRUE(server.Requests().empty());
}

// The launcher reads the sandbox's settings file only through the test hook.
#if defined(QOR_TEST_HOOKS)
TEST(DispatchEndToEnd, ShowUsageOffLeavesTheVersionLineAfterACommandLineError) {
  qortest::Sandbox sandbox;
  qortest::WriteLauncherSettings(sandbox, "\"QORLauncherShowUsage\"=dword:00000000\n");
  const qortest::RunResult result =
      qortest::RunLauncher(sandbox, Edition::Main64, {"-action", "nosuchword"});
  EXPECT_EQ(result.exitCode, 87);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err,
            "Failed to initialize launch parameters.\nArguments incorrect: ERROR_ACTION\n"
            "Velantis Client Launcher Version 12.5.4.9877\n");
}
#endif

TEST(DispatchEndToEnd, RefusedLinkMasksItsSecretsUnlessDebugVerbose) {
  const std::string link = "qor12://host/launch?protocol=S/u/TOKEN1/LOGIN1/sid";
  const std::string mask(8, '*');
  const std::string masked = "qor12://host/launch?protocol=S/u/" + mask + "/" + mask + "/sid";
  for (Edition edition : {Edition::Main64, Edition::Compat32}) {
    qortest::Sandbox sandbox;
    const qortest::RunResult result = qortest::RunLauncher(sandbox, edition, {link});
    EXPECT_EQ(result.exitCode, 87);
    EXPECT_EQ(result.err, "\nFailed to initialize launch parameters.\n\nArguments incorrect: " +
                              masked + "\nThe link has no param1= value.\n\n");
    for (const std::string secret : {"TOKEN1", "LOGIN1"}) {
      EXPECT_EQ(result.out.find(secret), std::string::npos) << secret;
      EXPECT_EQ(result.err.find(secret), std::string::npos) << secret;
      EXPECT_EQ(FilesHolding(sandbox, secret), std::vector<std::string>{}) << secret;
    }

    qortest::Sandbox debugSandbox;
    const qortest::RunResult debug = qortest::RunLauncher(debugSandbox, edition, {link, "-dv"});
    EXPECT_EQ(debug.exitCode, 87);
    EXPECT_EQ(debug.err, "\nFailed to initialize launch parameters.\n\nArguments incorrect: " +
                             link + "\nThe link has no param1= value.\n\n");
  }
}

TEST(DispatchEndToEnd, SwitchesInsideALinkDoNothing) {
  for (const char* value : {"-register", "-startverboselogging"}) {
    qortest::Sandbox sandbox;
    const qortest::RunResult result = qortest::RunLauncher(
        sandbox, Edition::Main64, {std::string("qor12://host/launch?protocol=S&x=") + value});
    EXPECT_EQ(result.exitCode, 87) << value;
    EXPECT_NE(result.err.find("Arguments incorrect: qor12://host/launch?protocol=S&x="),
              std::string::npos)
        << value;
    EXPECT_FALSE(AnyEntryNamed(sandbox, ".qorlauncher-verbose")) << value;
  }
}

// The log of a run of the main edition, as ASCII.
std::string LogText(const qortest::Sandbox& sandbox) {
  return qortest::AsciiOfUtf16Le(
      qortest::ReadFileBytes(sandbox.home + "/.qorc-webcache/qorlauncher.log"));
}

// Secrets given on the command line reach neither the console nor the log, unless -dv; header
// tokens are logged with their names.
TEST(DispatchEndToEnd, VerifyKeepsCommandLineSecretsOutOfOutputAndLog) {
  qortest::FixtureServer server("");
  ASSERT_TRUE(server.Ready());
  const std::vector<std::string> common = {
      "-action",
      "verify",
      "-url",
      "http://urluser:URLPW-0001@127.0.0.1:" + std::to_string(server.HttpPort()),
      "-username",
      "u",
      "-password",
      "PASSWD-001",
      "-launcherproxyurl",
      "http://pu:LPROXYPW1@127.0.0.1:1",
      "-proxyurl",
      "http://cu:CPROXYPW1@127.0.0.1:2",
      "-proxyheaderauth",
      "[X-Proxy-Token: PHTOKEN-001]"};
  const std::vector<std::string> shared = {"PASSWD-001", "URLPW-0001", "LPROXYPW1", "CPROXYPW1",
                                           "PHTOKEN-001"};
  const struct {
    std::vector<std::string> auth;
    std::string secret;
    bool headerList;
  } runs[] = {
      {{"-keyauth", "APIKEY-001,APIKEY-002"}, "APIKEY-001", false},
      {{"-headerauth", "[X-Token: HTOKEN-001]"}, "HTOKEN-001", true},
  };
  for (const auto& run : runs) {
    std::vector<std::string> args = common;
    args.insert(args.end(), run.auth.begin(), run.auth.end());
    std::vector<std::string> secrets = shared;
    secrets.push_back(run.secret);
    for (const bool debug : {false, true}) {
      qortest::Sandbox sandbox;
      for (const std::string& secret : secrets) sandbox.Secret(secret);
      std::vector<std::string> withDebug = args;
      if (debug) withDebug.push_back("-dv");
      const qortest::RunResult result = qortest::RunLauncher(sandbox, Edition::Main64, withDebug);
      EXPECT_EQ(result.exitCode, 0) << run.secret << debug;
      EXPECT_EQ(result.out, "") << run.secret << debug;
      EXPECT_EQ(result.err, "") << run.secret << debug;
      const std::string log = LogText(sandbox);
      for (const std::string& secret : secrets) {
        EXPECT_EQ(FilesHolding(sandbox, secret).empty(), !debug) << secret << debug;
      }
      const std::string masked = ": " + std::string(20, '*') + "\r\n";
      EXPECT_NE(log.find("Proxy Header Auth List:\r\n"), std::string::npos);
      EXPECT_EQ(log.find("X-Proxy-Token" + masked) != std::string::npos, !debug);
      EXPECT_EQ(log.find("X-Proxy-Token: PHTOKEN-001\r\n") != std::string::npos, debug);
      if (run.headerList) {
        EXPECT_EQ(log.find("X-Token" + masked) != std::string::npos, !debug);
        EXPECT_EQ(log.find("X-Token: HTOKEN-001\r\n") != std::string::npos, debug);
      }
    }
  }
  EXPECT_TRUE(server.Requests().empty());
}

#if defined(QOR_TEST_HOOKS)
TEST(DispatchEndToEnd, SecureExtractTakesTheFolderAndPlatformGiven) {
  qortest::Sandbox sandbox;
  const std::string folder = sandbox.root + "/inst";
  const qortest::RunResult result =
      qortest::RunLauncher(sandbox, Edition::Main64,
                           {"-action", "secureextract", "-runtime", "rt", "-INSTALLDIR",
                            "  " + folder + "  ", "-plat", "linux-arm64"});
  EXPECT_EQ(result.exitCode, 2);
  const std::string log = LogText(sandbox);
  for (const std::string& line :
       {"INSTALLDIR " + folder + "/\r\n", std::string("DefaultPlatformStr linux-arm64\r\n"),
        "Secure Extract acting on " + folder + "/rt.xml\r\n"}) {
    EXPECT_NE(log.find(line), std::string::npos) << line;
  }
}

// Blanks as the runtimes folder would name a folder of blanks in the working folder.
TEST(DispatchEndToEnd, BlankRuntimesFolderFallsBackToTheDefault) {
  qortest::Sandbox sandbox;
  qortest::WriteLauncherSettings(sandbox,
                                 "\"SecureLaunchFolderOnly\"=\"Force\"\n"
                                 "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Halcyra\\Velantis\\Runtimes]\n"
                                 "\"INSTALLDIR\"=\"   \"\n");
  const qortest::RunResult result = qortest::RunLauncher(
      sandbox, Edition::Main64, {"-action", "secureextract", "-runtime", "rt"});
  EXPECT_EQ(result.exitCode, 2);
  EXPECT_NE(LogText(sandbox).find("Secure Extract acting on /opt/Halcyra/QORRuntime/rt.xml"),
            std::string::npos);
  EXPECT_FALSE(AnyEntryNamed(sandbox, "   "));
}
#endif

TEST(DispatchEndToEnd, LocalLauncherVersionWithoutCache) {
  qortest::Sandbox sandbox;
  const qortest::RunResult result =
      qortest::RunLauncher(sandbox, Edition::Main64, {"-action", "locallauncherversion"});
  EXPECT_EQ(result.exitCode, 2);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "No local cache version available.\n");
}

}  // namespace
