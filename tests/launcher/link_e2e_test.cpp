// The built launchers given a launch link, as a new user would run them: an accepted verify link,
// a link's secrets kept out of the log and the console, and refused links.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/sandbox.h"
#include "tests/support/sandbox_files.h"

namespace {

using qortest::Edition;

std::string LogOf(const qortest::Sandbox& sandbox) {
  return qortest::ReadFileBytes(sandbox.home + "/.qorc-webcache/qorlauncher.log");
}

TEST(LinkEndToEnd, VerifyLinkPrintsItsSummaryTwiceAndSucceeds) {
  const std::string summary =
      "\nProtocol: qor12\nHost: host\nWebPort: 8443\nAction: verify\nLauncherVersion: \n"
      "Param1: \nParam2: \nParamUnknown: \n\n";
  for (Edition edition : {Edition::Main64, Edition::Compat32}) {
    qortest::Sandbox sandbox;
    const qortest::RunResult result =
        qortest::RunLauncher(sandbox, edition, {"qor12://host:8443/verify?protocol=S/u/t"});
    EXPECT_EQ(result.exitCode, 0);
    // Once from the pre-parse of the arguments, once from the dispatcher.
    EXPECT_EQ(result.out, summary + summary);
    EXPECT_EQ(result.err, "");
  }
}

TEST(LinkEndToEnd, SecretsStayHiddenUnlessDebugVerbose) {
  const std::string link =
      "qor12://host/verify?protocol=S/u/TOKEN123/COOKIE456/x&"
      "qorlauncher_proxy=http://pu:PROXYPW@127.0.0.1:9/&qor_suri=https://su:SITEPW@site/base/";
  const std::vector<std::string> secrets = {"TOKEN123", "COOKIE456", "PROXYPW", "SITEPW"};

  qortest::Sandbox sandbox;
  const qortest::RunResult result = qortest::RunLauncher(sandbox, Edition::Main64, {link});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_NE(result.out.find("SITE URL: https://su:******@site/base/\n"), std::string::npos);
  EXPECT_NE(LogOf(sandbox).find(qortest::Utf16("Launch this: qor12://host/verify?")),
            std::string::npos);
  for (const std::string& secret : secrets) {
    EXPECT_EQ(result.out.find(secret), std::string::npos) << secret;
    EXPECT_EQ(result.err.find(secret), std::string::npos) << secret;
    EXPECT_EQ(qortest::FilesHolding(sandbox, secret), std::vector<std::string>{}) << secret;
  }

  qortest::Sandbox debugSandbox;
  const qortest::RunResult debug =
      qortest::RunLauncher(debugSandbox, Edition::Main64, {link, "-dv"});
  EXPECT_EQ(debug.exitCode, 0);
  EXPECT_NE(debug.out.find("SITE URL: https://su:SITEPW@site/base/\n"), std::string::npos);
  const std::string log = LogOf(debugSandbox);
  for (const std::string& secret : secrets) {
    EXPECT_NE(log.find(qortest::Utf16(secret)), std::string::npos) << secret;
  }
}

TEST(LinkEndToEnd, ControlCharactersOfARefusedLinkAreEscaped) {
  const std::string link = "qor12://host/launch?protocol=S&x=\n[00000001::x] Complete\x1b]0;t\x07";
  qortest::Sandbox sandbox;
  const qortest::RunResult result = qortest::RunLauncher(sandbox, Edition::Main64, {link});
  EXPECT_EQ(result.exitCode, 87);
  const std::string shown =
      "qor12://host/launch?protocol=S&x=\\x0A[00000001::x] Complete\\x1B]0;t\\x07";
  EXPECT_EQ(result.err, "\nFailed to initialize launch parameters.\n\nArguments incorrect: " +
                            shown + "\nThe link has no param1= value.\n\n");
  const std::string log = LogOf(sandbox);
  EXPECT_NE(log.find(qortest::Utf16("Launch this: " + shown + "\r\n")), std::string::npos);
  // No record of its own begins with the forged text after the log's prefix.
  EXPECT_EQ(log.find(qortest::Utf16("] [00000001::x]")), std::string::npos);
  EXPECT_EQ(log.find('\x1b'), std::string::npos);
}

TEST(LinkEndToEnd, LaunchLinkWithoutParam1IsRefused) {
  const std::string link = "qor12://host/launch?protocol=S";
  qortest::Sandbox sandbox;
  const qortest::RunResult result = qortest::RunLauncher(sandbox, Edition::Main64, {link});
  EXPECT_EQ(result.exitCode, 87);
  EXPECT_EQ(result.err, "\nFailed to initialize launch parameters.\n\nArguments incorrect: " +
                            link + "\nThe link has no param1= value.\n\n");
  EXPECT_EQ(result.out, "");
}

TEST(LinkEndToEnd, RuntimeNameOutsideTheCacheIsRefused) {
  for (const char* required : {"../../x", "..\\..\\x"}) {
    qortest::Sandbox sandbox;
    const std::string head = "qor12://host/launch?param1=x&protocol=S/u/";
    const std::string tail = std::string("&requires=") + required;
    const qortest::RunResult result =
        qortest::RunLauncher(sandbox, Edition::Main64, {head + "t" + tail});
    EXPECT_EQ(result.exitCode, 87) << required;
    EXPECT_EQ(result.err, "\nFailed to initialize launch parameters.\n\nArguments incorrect: " +
                              head + "********" + tail + "\nThe link's requires= value \"" +
                              required + "\" is not a plain file name.\n\n")
        << required;
    EXPECT_NE(LogOf(sandbox).find(
                  qortest::Utf16("Launch link refused: requires= is not a plain file name.")),
              std::string::npos)
        << required;
  }
}

}  // namespace
