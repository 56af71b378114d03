// A launch link filling the launcher context: the paths and their refusals, decoding, server
// address and default port, the summary, the HTTPS settings log and the runtime name check.
#include <gtest/gtest.h>

#include "context/launcher_context.h"
#include "link/http_start.h"
#include "link/link_value_decoding.h"
#include "tests/support/launcher_settings.h"
#include "tests/support/log_capture.h"

namespace {

class LaunchLinkContextTest : public testing::Test {
 protected:
  // Parses `link` into `context` with standard output captured into `out`.
  bool Parse(LauncherContext& context, const CWString& link, std::string* out = nullptr) {
    testing::internal::CaptureStdout();
    const bool accepted = context.ParseProtocolUrl(link);
    const std::string printed = testing::internal::GetCapturedStdout();
    if (out != nullptr) *out = printed;
    return accepted;
  }

  qortest::LauncherSettings hives;
  qortest::LogCapture log{hives.sandbox.tmp + "/log"};
};

TEST_F(LaunchLinkContextTest, PathsActionsAndServerAddress) {
  const struct {
    const wchar_t* link;
    bool childLaunch;
    bool accepted;
    int action;  // the action was ACTION_LAUNCH before the parse
    const wchar_t* scheme;
    const wchar_t* host;
    const wchar_t* port;
  } cases[] = {
      {L"qor12://host:443/launch?param1=x&protocol=S/u/t", false, true, ACTION_URL_LAUNCH, L"https",
       L"host", L"443"},
      {L"qor12://host/launch?param1=x&protocol=D/u/t", false, true, ACTION_URL_LAUNCH, L"http",
       L"host", L"80"},
      {L"qor12://host/launch?param1=x&protocol=s", false, true, ACTION_URL_LAUNCH, L"https",
       L"host", L"443"},
      {L"qor12://host:8443/launch?param1=x&protocol=x", false, true, ACTION_URL_LAUNCH, L"http",
       L"host", L"8443"},
      {L"qor12://host/launch?protocol=S", false, false, ACTION_URL_LAUNCH, L"", L"host", L""},
      {L"qor12://host/launch?param1=x", false, false, ACTION_URL_LAUNCH, L"", L"host", L""},
      {L"qor12://host//launch?param1=x&protocol=S", false, true, ACTION_URL_LAUNCH, L"https",
       L"host", L"443"},
      {L"qor12://host///launch?param1=x&protocol=S", false, true, ACTION_LAUNCH, L"https", L"host",
       L"443"},
      {L"qor12://host/cleanup?protocol=S", false, true, ACTION_CLEANUP, L"https", L"host", L"443"},
      {L"qor12://host/cleanup?x=1", false, false, ACTION_CLEANUP, L"", L"host", L""},
      {L"qor12://host/shortcut?profileid=p", false, true, ACTION_CREATESHORTCUT, L"http", L"host",
       L"80"},
      {L"qor12://host/verify?protocol=S", false, true, ACTION_VERIFY, L"https", L"host", L"443"},
      {L"qor12://host/verify?x=1", false, false, ACTION_VERIFY, L"", L"host", L""},
      {L"qor12://host/verify?subaction=shortcut&profileid=p", false, true, ACTION_CREATESHORTCUT,
       L"http", L"host", L"80"},
      {L"qor12://host/verify?subaction=other", false, false, ACTION_LAUNCH, L"", L"host", L""},
      {L"qor12://host/selectnode?profileid=p&sessionid=s&dashlang=en", false, true,
       ACTION_SELECTNODE, L"http", L"host", L"80"},
      {L"qor12://host/selectnode?sessionid=s", false, false, ACTION_SELECTNODE, L"", L"host", L""},
      {L"qor12://host/selectnodegroup?profileid=p", false, true, ACTION_SELECTNODEGROUP, L"http",
       L"host", L"80"},
      {L"qor12://host/Launch?param1=x&protocol=S", false, true, ACTION_LAUNCH, L"https", L"host",
       L"443"},
      {L"-action%20launch%20-url%20https://host", false, false, ACTION_LAUNCH, L"", L"", L""},
      {L"-x://host/launch?param1=x&protocol=S", false, true, ACTION_URL_LAUNCH, L"https", L"host",
       L"443"},
      {L"foo", false, true, ACTION_LAUNCH, L"http", L"", L"80"},
      {L"foo", true, false, ACTION_NONE, L"", L"", L""},
  };
  for (const auto& c : cases) {
    LauncherContext context;
    context.action = ACTION_LAUNCH;
    context.childLaunch = c.childLaunch;
    EXPECT_EQ(Parse(context, c.link), c.accepted) << c.link;
    EXPECT_EQ(context.action, c.action) << c.link;
    EXPECT_EQ(context.serverScheme, c.scheme) << c.link;
    EXPECT_EQ(context.serverHost, c.host) << c.link;
    EXPECT_EQ(context.serverPort, c.port) << c.link;
  }
  EXPECT_NE(log.Take().find(L"Unknown verify subaction other"), std::wstring::npos);
}

TEST_F(LaunchLinkContextTest, RefusalsNameThePartAtFault) {
  const struct {
    const wchar_t* link;
    const wchar_t* refusal;  // "" when accepted
  } cases[] = {
      {L"qor12://host/launch?protocol=S", L"The link has no param1= value.\n"},
      {L"qor12://host/launch?param1=x", L"The link has no protocol= value.\n"},
      {L"qor12://host/launch?param1=x&requires=a/b&protocol=S",
       L"The link's requires= value \"a/b\" is not a plain file name.\n"},
      {L"qor12://host/cleanup?x=1", L"The link has no protocol= value.\n"},
      {L"qor12://host/selectnode?sessionid=s", L"The link has no profileid= value.\n"},
      {L"qor12://host/verify?subaction=o\x1b",
       L"The link's subaction= value \"o\\x1B\" is not "
       L"\"shortcut\".\n"},
      {L"qor12://host/nosuch?protocol=S",
       L"The link's action \"nosuch\" is none of launch, "
       L"verify, cleanup, selectnode, selectnodegroup and "
       L"shortcut.\n"},
      {L"qor12://host/launch?param1=x&protocol=S", L""},
  };
  for (const auto& c : cases) {
    LauncherContext context;
    context.childLaunch = true;
    context.linkRefusal = L"left from before";
    EXPECT_EQ(Parse(context, c.link), *c.refusal == L'\0') << c.link;
    EXPECT_EQ(context.linkRefusal, c.refusal) << c.link;
  }
}

TEST_F(LaunchLinkContextTest, FieldsOfAcceptedLinks) {
  LauncherContext context;
  ASSERT_TRUE(Parse(context,
                    L"qorsr12://host/launch?param1=p%201&param2=HASH&requires=rt-12.5&foo=1&"
                    L"protocol=D/u/t&qor_proxy=none&qorlauncher_proxy=%7B%7D"));
  EXPECT_TRUE(context.secureLaunchUrl);
  EXPECT_TRUE(context.uiBasePath);
  EXPECT_EQ(context.urlParam1, L"p%201");
  EXPECT_EQ(context.expectedManifestHash, L"HASH");
  EXPECT_EQ(context.runtime, L"rt-12.5");
  EXPECT_EQ(context.urlExtraParams, L"foo=1");
  EXPECT_EQ(context.connectionMode, L"D");
  EXPECT_EQ(context.userName, L"u");
  EXPECT_EQ(context.tokenPart, L"t");
  EXPECT_EQ(context.clientProxyFromUrl, L"direct://");
  EXPECT_EQ(context.launcherProxyFromUrl, L"system://");
  EXPECT_EQ(context.serverUrl.substr(0, 10), L"qorsr12://");

  LauncherContext selection;
  selection.userName = L"from-command-line";
  ASSERT_TRUE(Parse(selection,
                    L"QORSR12://h/selectnode?profileid=p&sessionid=s&dashlang=en&"
                    L"protocol=S/u/t/l/x"));
  EXPECT_FALSE(selection.secureLaunchUrl);
  EXPECT_EQ(selection.selectionProfileId, L"p");
  EXPECT_EQ(selection.selectionSessionId, L"s");
  EXPECT_EQ(selection.selectionLanguage, L"en");
  EXPECT_EQ(selection.userName, L"from-command-line");
  EXPECT_EQ(selection.loginPart, L"l");
  EXPECT_EQ(selection.xSessionId, L"x");
  EXPECT_EQ(selection.clientProxyFromUrl, L"");
}

TEST_F(LaunchLinkContextTest, RefusalKeepsWhatWasSetBefore) {
  LauncherContext context;
  ASSERT_TRUE(Parse(context,
                    L"qor12://one/launch?version=12.6.1.2&param1=x&requires=rt-1&"
                    L"protocol=S/u/t"));
  EXPECT_STREQ(context.requiredLauncherVersion.GetText(), L"12.6.1.2");
  EXPECT_FALSE(Parse(context, L"qor12://two:9/launch?protocol=S/v/w"));
  EXPECT_EQ(context.action, ACTION_URL_LAUNCH);
  EXPECT_EQ(context.serverHost, L"two");
  EXPECT_EQ(context.urlParam1, L"");
  // A fresh version each parse: an absent one clears the earlier one, parts included.
  EXPECT_TRUE(context.requiredLauncherVersion.IsEmpty());
  EXPECT_EQ(context.requiredLauncherVersion.major, 0);
  EXPECT_EQ(context.requiredLauncherVersion.revision, 0);
  EXPECT_EQ(context.runtime, L"rt-1");
  EXPECT_EQ(context.tokenPart, L"t");
  EXPECT_EQ(context.serverPort, L"443");
}

TEST_F(LaunchLinkContextTest, RequiredRuntimeMustBeAPlainFileName) {
  const struct {
    const wchar_t* value;
    bool accepted;
  } cases[] = {
      {L"rt-12.5", true}, {L"", true},       {L"a%20b", true},      {L"../x", false},
      {L"a/b", false},    {L"a\\b", false},  {L".", false},         {L"..", false},
      {L"a\tb", false},   {L"a\x7F", false}, {L"..\\..\\x", false},
  };
  for (const auto& c : cases) {
    LauncherContext context;
    context.runtime = L"before";
    const CWString link = CWString(L"qor12://h/launch?param1=x&protocol=S/u/t&requires=") + c.value;
    EXPECT_EQ(Parse(context, link), c.accepted) << c.value;
    EXPECT_EQ(context.runtime, c.accepted ? c.value : L"before") << c.value;
    EXPECT_EQ(context.action, ACTION_URL_LAUNCH) << c.value;
    const std::wstring logged = log.Take();
    EXPECT_EQ(logged.find(L"Launch link refused: requires= is not a plain file name.\n") !=
                  std::wstring::npos,
              !c.accepted)
        << c.value;
  }
}

TEST_F(LaunchLinkContextTest, DecodingByServerVersion) {
  const struct {
    const wchar_t* version;
    const wchar_t* userName;
    const wchar_t* tokenPart;
    const wchar_t* loginPart;
    const wchar_t* xSessionId;
  } cases[] = {
      {L"", L"u", L"t", L"l", L"x"},
      {L"&version=12.0.2", L"u", L"t", L"l", L"x"},
      {L"&version=12.0.1", L"enc{dQ==}", L"%7Bt%7D", L"", L""},
  };
  for (const auto& c : cases) {
    LauncherContext context;
    ASSERT_TRUE(Parse(context, CWString(L"qor12://h/verify?protocol=S/enc{dQ==}/%7Bt%7D/l/x") +
                                   c.version +
                                   L"&qor_proxy=%7Bhttp://p:1%7D&qor_suri=%7Bhttps://s/%7D"));
    EXPECT_EQ(context.userName, c.userName) << c.version;
    EXPECT_EQ(context.loginPart, c.loginPart) << c.version;
    EXPECT_EQ(context.xSessionId, c.xSessionId) << c.version;
    EXPECT_EQ(context.tokenPart, c.tokenPart) << c.version;
    // Proxies and the site URL are decoded whatever the version.
    EXPECT_EQ(context.clientProxyFromUrl, L"http://p:1") << c.version;
    EXPECT_EQ(context.siteUrl, L"https://s") << c.version;
  }
}

TEST(LinkValueDecodingTest, DecodeLinkValue) {
  const struct {
    const wchar_t* value;
    const wchar_t* decoded;
  } cases[] = {
      {L"%7Bname%7D", L"name"},
      {L"{name", L""},
      {L"enc", L""},
      {L"enc{dQ==}", L"u"},
      {L"enc%7BdQ==%7D", L"u"},
      {L"encdQ==}", L""},
      {L"enc{w6k=}", L"\u00e9"},
      {L"enc{/w==}", L"\uFFFD"},
      {L"enc{d-Q}", L""},
      {L"%7bname%7d", L"%7bname%7d"},
      {L"a{b}c{d}", L"b"},
      {L"ENC{dQ==}", L"dQ=="},
      {L"plain", L"plain"},
      {L"", L""},
      {L"}{", L""},
  };
  for (const auto& c : cases) EXPECT_EQ(DecodeLinkValue(c.value), c.decoded) << c.value;
  EXPECT_EQ(ApplyProxyWords(L"NoNe"), L"direct://");
  EXPECT_EQ(ApplyProxyWords(L""), L"system://");
  EXPECT_EQ(ApplyProxyWords(L"http://p:1"), L"http://p:1");
}

TEST_F(LaunchLinkContextTest, DefaultPort) {
  const struct {
    const wchar_t* link;
    const wchar_t* serverPort;
    const wchar_t* recordPort;
  } cases[] = {
      {L"qor12://h/verify?protocol=S", L"443", L"443"},
      {L"qor12://h:0/verify?protocol=S", L"443", L"443"},
      {L"qor12://h/verify?protocol=D", L"80", L"80"},
      {L"qor12://h:8443/verify?protocol=S", L"8443", L"8443"},
      {L"qor12://h:-5/verify?protocol=x", L"-5", L"-5"},
      {L"qor12://h:-5/verify?protocol=S", L"443", L"443"},
      {L"qor12://h/verify?protocol=S&qor_suri=https://site:8443abc/", L"8443abc", L"0"},
      {L"qor12://h/verify?protocol=S&qor_suri=HTTPS://site/", L"80", L"80"},
      {L"qor12://h/verify?protocol=S&qor_suri=https://site:0/", L"443", L"443"},
  };
  for (const auto& c : cases) {
    LauncherContext context;
    ASSERT_TRUE(Parse(context, c.link)) << c.link;
    EXPECT_EQ(context.serverPort, c.serverPort) << c.link;
    EXPECT_EQ(context.urlParams.port, c.recordPort) << c.link;
  }
}

TEST_F(LaunchLinkContextTest, SiteUrlGivesTheServerAddress) {
  LauncherContext context;
  ASSERT_TRUE(Parse(context, L"qor12://host/verify?protocol=D&qor_suri=https://site/base/"));
  EXPECT_EQ(context.serverScheme, L"https");
  EXPECT_EQ(context.serverHost, L"site");
  EXPECT_EQ(context.serverPort, L"443");
  EXPECT_EQ(context.connectionMode, L"s");
  EXPECT_EQ(context.siteUrl, L"https://site/base");
  EXPECT_FALSE(context.uiBasePath);

  LauncherContext upper;
  ASSERT_TRUE(Parse(upper, L"qor12://host/verify?protocol=S&qor_suri=HTTP://site:81//"));
  EXPECT_EQ(upper.connectionMode, L"h");
  EXPECT_EQ(upper.siteUrl, L"HTTP://site:81/");
}

TEST_F(LaunchLinkContextTest, SummaryOnStandardOutput) {
  LauncherContext plain;
  std::string out;
  ASSERT_TRUE(Parse(plain, L"qor12://host:8443/verify?protocol=S/u/t&foo=1&version=12.6", &out));
  EXPECT_EQ(out,
            "\nProtocol: qor12\nHost: host\nWebPort: 8443\nAction: verify\n"
            "LauncherVersion: 12.6\nParam1: \nParam2: \nParamUnknown: foo=1\n\n");

  const CWString site =
      L"qor12://host/launch?param1=a&param2=b&protocol=S/u/t&"
      L"qor_suri=https://su:PW@site/base/";
  LauncherContext masked;
  ASSERT_TRUE(Parse(masked, site, &out));
  EXPECT_EQ(out,
            "\nSITE URL: https://su:**@site/base/\nAction: launch\nLauncherVersion: \n"
            "Param1: a\nParam2: b\nParamUnknown: \n\n");
  LauncherContext debug;
  debug.debugVerbose = true;
  ASSERT_TRUE(Parse(debug, site, &out));
  EXPECT_NE(out.find("SITE URL: https://su:PW@site/base/\n"), std::string::npos);

  // Values from the link never carry a control character to the console.
  LauncherContext hostile;
  ASSERT_TRUE(
      Parse(hostile, L"qor12://host/verify?protocol=S/u/t&x=\n[1]\x1b]0;t\x07&param1=\x7f", &out));
  EXPECT_NE(out.find("Param1: \\x7F\nParam2: \nParamUnknown: x=\\x0A[1]\\x1B]0;t\\x07\n"),
            std::string::npos)
      << out;

  // Accepted without an action: nothing is printed.
  LauncherContext none;
  ASSERT_TRUE(Parse(none, L"foo", &out));
  EXPECT_EQ(out, "");
}

#if defined(QOR_TEST_HOOKS)
TEST_F(LaunchLinkContextTest, HttpsSettingsLog) {
  hives.Write("\"QORLAUNCHER_HTTPSDEFAULT\"=dword:00000100\n");
  LauncherContext context;
  ASSERT_TRUE(InitHttp(context, context.httpInitialised));
  log.Take();
  context.PrintHttpsSettings();
  EXPECT_EQ(log.Take(), L"https coercion enabled.\nQORAllowLegacyRenegotiation => 0\n");
  context.verbose = true;
  context.PrintHttpsSettings();
  EXPECT_EQ(log.Take(),
            L"QORLAUNCHER_HTTPSDEFAULT specified: 256\nhttps coercion enabled.\n"
            L"QORAllowLegacyRenegotiation => 0\n");
  context.EndRun();
}
#endif

TEST(LauncherContextServerUrlTest, SetServerUrl) {
  LauncherContext context;
  context.uiBasePath = true;
  context.SetServerUrl(L"https://h:9/x", L"", L"", L"");
  EXPECT_FALSE(context.uiBasePath);
  EXPECT_EQ(context.serverUrl, L"https://h:9/x");
  EXPECT_EQ(context.serverScheme, L"https");
  EXPECT_EQ(context.serverHost, L"h");
  EXPECT_EQ(context.serverPort, L"9");
  EXPECT_EQ(context.connectionMode, L"s");
  context.SetServerUrl(L"ignored://x:1", L"HTTP", L"a", L"");
  EXPECT_EQ(context.serverScheme, L"HTTP");
  EXPECT_EQ(context.serverHost, L"a");
  EXPECT_EQ(context.serverPort, L"");
  EXPECT_EQ(context.connectionMode, L"h");
}

}  // namespace
