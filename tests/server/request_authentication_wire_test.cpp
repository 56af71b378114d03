// What each authentication method puts on the wire, API-key rotation over requests and a
// download, and what of it reaches the log; downloads carry Basic; the command line's
// credentials reach no other origin.
#include <curl/curl.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "foundation/base64.h"
#include "foundation/sha1.h"
#include "server/file_download.h"
#include "server/request_authentication.h"
#include "server/token_body.h"
#include "tests/server/http_fixture.h"

namespace qortest {
namespace {

using RequestAuthenticationWireTest = HttpFixtureTest;
using Lines = std::vector<std::string>;

std::string TokenHeaderValue(const wchar_t* user, const wchar_t* token) {
  return "QOR " + WideToUtf8(Sha1HexOfText(MakeTokenBody(user))) + "/" + WideToUtf8(token);
}

TEST_F(RequestAuthenticationWireTest, EachMethodOnTheWire) {
  // No ticket cache: Negotiate has nothing to send.
  setenv("KRB5CCNAME", (box_.tmp + "/no-ticket").c_str(), 1);
  struct Case {
    const char* name;
    const wchar_t* required;
    bool headerAuth, webLogin, basic, kerberos;
    const wchar_t* apiKey;
    const wchar_t* loginPart;
    Lines authorization;
    Lines cookie;
    Lines extra;  // values of X-One and X-Two, in order
  };
  const std::string basic = "Basic " + Base64Encode("u:pw");
  const Case cases[] = {
      {"old server", L"12.0.1.5", true, false, true, false, L"K", L"c=1", {}, {}, {}},
      {"header list first", L"", true, false, true, false, L"K", L"", {}, {}, {"A1", "B2"}},
      {"web login sends nothing", L"", false, true, true, false, L"K", L"c=1", {}, {}, {}},
      {"Basic before Negotiate", L"", false, false, true, true, L"K", L"", {basic}, {}, {}},
      {"Negotiate without a ticket", L"", false, false, false, true, L"K", L"c=1", {}, {}, {}},
      {"API key", L"12.0.2", false, false, false, false, L"K", L"c=1", {"QOR K"}, {}, {}},
      {"token", L"", false, false, false, false, L"", L"", {TokenHeaderValue(L"u", L"t")}, {}, {}},
      {"token and cookie",
       L"",
       false,
       false,
       false,
       false,
       L"",
       L"sid=7",
       {TokenHeaderValue(L"u", L"t")},
       {"sid=7"},
       {}},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(server_.Reset());
    ASSERT_TRUE(server_.Load(R"({"/a": {"default": {"body": "ok"}}})"));
    LauncherContext& context = Context();
    context.requiredLauncherVersion = VersionNumber();
    if (*c.required != L'\0') context.requiredLauncherVersion.Parse(c.required);
    context.headerAuth = c.headerAuth;
    context.headerAuthTokens = {CAString("X-One: A1"), CAString("X-Two: B2")};
    context.webLogin = c.webLogin;
    context.basicAuth = c.basic;
    context.kerberosAuth = c.kerberos;
    context.userName = L"u";
    context.password = L"pw";
    context.tokenPart = L"t";
    context.loginPart = c.loginPart;
    context.SetApiKey(c.apiKey);
    long status = 0;
    ASSERT_EQ(Rest(HTTP_GET, server_.HttpUrl("/a"), status), 0) << c.name;
    const auto requests = server_.Requests();
    ASSERT_EQ(requests.size(), 1u) << c.name;
    EXPECT_EQ(requests[0].Header("Authorization"), c.authorization) << c.name;
    EXPECT_EQ(requests[0].Header("Cookie"), c.cookie) << c.name;
    Lines extra = requests[0].Header("X-One");
    for (const std::string& value : requests[0].Header("X-Two")) extra.push_back(value);
    EXPECT_EQ(extra, c.extra) << c.name;
    const bool keyed = c.authorization == Lines{"QOR K"};
    EXPECT_EQ(requests[0].Header("Content-Type"),
              keyed ? Lines{"application/x-www-form-urlencoded"} : Lines{})
        << c.name;
    const std::wstring logged = log_.Take();
    EXPECT_EQ(logged.find(L"WebLogin for authentication is set but we do not have proper "
                          L"loginContext to continue.") != std::wstring::npos,
              c.webLogin && !c.headerAuth)
        << c.name;
  }
  unsetenv("KRB5CCNAME");
}

TEST_F(RequestAuthenticationWireTest, KeysRotateOverRequestsAndDownloads) {
  ASSERT_TRUE(server_.Load(R"({"/a": {"default": {"body": "ok"}}})"));
  for (const bool debugVerbose : {false, true}) {
    ASSERT_TRUE(server_.Reset());
    ASSERT_TRUE(server_.Load(R"({"/a": {"default": {"body": "ok"}}})"));
    LauncherContext& context = Context();
    context.debugVerbose = debugVerbose;
    context.SetApiKey(L"key-1,key-2,key-3");
    long status = 0;
    ASSERT_EQ(Rest(HTTP_GET, server_.HttpUrl("/a"), status), 0);
    // A download moves the key on too, though its header lines stay off the wire.
    const std::string target = box_.work + "/download";
    ASSERT_EQ(DownloadToFile(CWString(server_.HttpUrl("/a")), CWString(target), status), 0);
    for (int i = 0; i < 2; ++i) ASSERT_EQ(Rest(HTTP_GET, server_.HttpUrl("/a"), status), 0);
    Lines seen;
    for (const auto& request : server_.Requests()) {
      for (const std::string& value : request.Header("Authorization")) seen.push_back(value);
    }
    EXPECT_EQ(seen, (Lines{"QOR key-1", "QOR key-3", "QOR key-3"}));
    const std::wstring logged = log_.Take();
    const std::wstring mask(20, L'*');
    const std::wstring expected =
        debugVerbose ? L"Switching to next Token - key-1\nSwitching to next Token - key-2\n"
                       L"Reached last Token provided - key-3.\nReached last Token provided - "
                       L"key-3.\n"
                     : L"Switching to next Token - " + mask + L".\nSwitching to next Token - " +
                           mask + L".\nReached last Token provided - " + mask +
                           L".\nReached last Token provided - " + mask + L".\n";
    std::wstring keyLines;
    for (size_t at = 0; at < logged.size();) {
      size_t end = logged.find(L'\n', at);
      if (end == std::wstring::npos) end = logged.size() - 1;
      const std::wstring line = logged.substr(at, end + 1 - at);
      if (line.find(L"Token") != std::wstring::npos) keyLines += line;
      at = end + 1;
    }
    EXPECT_EQ(keyLines, expected);
    if (!debugVerbose) {
      EXPECT_EQ(logged.find(L"key-"), std::wstring::npos);
    }
  }
}

TEST_F(RequestAuthenticationWireTest, DownloadsCarryBasic) {
  ASSERT_TRUE(server_.Load(R"({"/d": {"default": {"body": "zip"}}})"));
  Context().basicAuth = true;
  Context().userName = L"u";
  Context().password = L"pw";
  long status = 0;
  ASSERT_EQ(DownloadToFile(CWString(server_.HttpUrl("/d")), CWString(box_.work + "/d"), status), 0);
  EXPECT_EQ(server_.Requests().at(0).Header("Authorization"),
            Lines{"Basic " + Base64Encode("u:pw")});
}

TEST_F(RequestAuthenticationWireTest, CommandLineCredentialsGoOnlyToTheirOrigin) {
  ASSERT_TRUE(server_.Load(R"({"/a": {"default": {"body": "ok"}}})"));
  const std::string port = std::to_string(server_.HttpPort());
  const std::string here = "http://127.0.0.1:" + port;
  const std::string basic = "Basic " + Base64Encode("u:pw");
  const std::string token = TokenHeaderValue(L"u", L"t");
  struct Case {
    const char* name;
    bool headerAuth, basic;
    const wchar_t* apiKey;
    std::optional<std::string> bound;  // credentialOrigin; none for a launch link's run
    Lines authorization;
    bool elsewhere;  // the link's token and cookie instead, and the log line
  };
  const Case cases[] = {
      {"Basic at its origin", false, true, L"", here, {basic}, false},
      {"Basic without a bound origin", false, true, L"", std::nullopt, {basic}, false},
      {"Basic to another port", false, true, L"", "http://127.0.0.1:1", {token}, true},
      {"Basic bound to https", false, true, L"", "https://127.0.0.1:" + port, {token}, true},
      {"header list elsewhere", true, false, L"", "http://127.0.0.1:1", {token}, true},
      {"API key elsewhere", false, false, L"K", "http://127.0.0.2:" + port, {token}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(server_.Reset());
    ASSERT_TRUE(server_.Load(R"({"/a": {"default": {"body": "ok"}}})"));
    LauncherContext& context = Context();
    context.headerAuth = c.headerAuth;
    context.headerAuthTokens = {CAString("X-One: A1")};
    context.basicAuth = c.basic;
    context.userName = L"u";
    context.password = L"pw";
    context.tokenPart = L"t";
    context.loginPart = L"c=1";
    context.SetApiKey(c.apiKey);
    context.credentialOrigin = c.bound;
    log_.Take();
    long status = 0;
    ASSERT_EQ(Rest(HTTP_GET, here + "/a", status), 0);
    const auto requests = server_.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].Header("Authorization"), c.authorization);
    EXPECT_EQ(requests[0].Header("Cookie"), c.elsewhere ? Lines{"c=1"} : Lines{});
    EXPECT_TRUE(requests[0].Header("X-One").empty());
    const std::wstring line = L"Credentials given for " +
                              CWString(Utf8ToWide(c.bound.value_or(""))) + L" are not sent to " +
                              CWString(Utf8ToWide(here)) + L".\n";
    EXPECT_EQ(log_.Take().find(line) != std::wstring::npos, c.elsewhere);
  }
}

TEST_F(RequestAuthenticationWireTest, TrailingCommaIsOneKeyWithTheLastTokenMessage) {
  ASSERT_TRUE(server_.Load(R"({"/a": {"default": {"body": "ok"}}})"));
  Context().SetApiKey(L"k1,");
  long status = 0;
  ASSERT_EQ(Rest(HTTP_GET, server_.HttpUrl("/a"), status), 0);
  EXPECT_EQ(server_.Requests().at(0).Header("Authorization"), Lines{"QOR k1"});
  EXPECT_NE(log_.Take().find(L"Reached last Token provided - "), std::wstring::npos);
}

}  // namespace
}  // namespace qortest
