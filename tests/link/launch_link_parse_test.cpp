// The launch link splitter, as tables.
#include "link/launch_link_parse.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Pieces = std::vector<CWString>;

// The fields a case names; every other field of the record must stay empty.
struct Expected {
  const wchar_t* scheme = L"";
  const wchar_t* host = L"";
  const wchar_t* port = L"0";
  const wchar_t* path = L"";
  const wchar_t* unknownItems = L"";
};

TEST(LaunchLinkParseTest, HeadAndUnknownItems) {
  struct Case {
    const wchar_t* link;
    Expected expected;
  };
  const Case cases[] = {
      {L"qor12://host/launch?a=x", {L"qor12", L"host", L"0", L"launch", L"a=x"}},
      {L"qor12://launch?a=x", {L"qor12", L"", L"0", L"launch", L"a=x"}},
      // The first "/" lies in the query: the authority runs up to it.
      {L"qor12://launch?protocol=S/u", {L"qor12", L"launch?protocol=S", L"0", L"", L"u"}},
      {L"qor12://host/launch", {L"qor12", L"host", L"0", L"", L"launch"}},
      {L"-action/launch?x=1", {L"", L"-action", L"0", L"launch", L"x=1"}},
      {L"", {L"", L"", L"0", L"", L""}},
      {L"qor12://h:-5/p?", {L"qor12", L"h", L"-5", L"p", L""}},
      {L"qor12://h:443x/p?", {L"qor12", L"h", L"443", L"p", L""}},
      {L"qor12://h: 99999999999/p?", {L"qor12", L"h", L"2147483647", L"p", L""}},
      // Bracketed addresses keep their brackets; the port follows the "]" directly.
      {L"qor12://[::1]:8443/launch", {L"qor12", L"[::1]", L"8443", L"", L"launch"}},
      {L"qor12://[::1]/p?", {L"qor12", L"[::1]", L"0", L"p", L""}},
      {L"qor12://[::1]x:7/p?", {L"qor12", L"[::1]", L"0", L"p", L""}},
      {L"qor12://[::1:9/p?", {L"qor12", L"[", L"0", L"p", L""}},
      {L"qor12://h/p?a=1&&b=2", {L"qor12", L"h", L"0", L"p", L"a=1&&b=2"}},
      {L"qor12://h/p?&a", {L"qor12", L"h", L"0", L"p", L"a"}},
      {L"qor12://h/p?a&&", {L"qor12", L"h", L"0", L"p", L"a&"}},
      {L"qor12://h/p?Param1=a&foo=1&bar", {L"qor12", L"h", L"0", L"p", L"Param1=a&foo=1&bar"}},
  };
  for (const Case& c : cases) {
    const LaunchUrlParams params = ParseLaunchUrl(c.link);
    LaunchUrlParams expected;
    expected.scheme = c.expected.scheme;
    expected.host = c.expected.host;
    expected.port = c.expected.port;
    expected.path = c.expected.path;
    expected.unknownItems = c.expected.unknownItems;
    EXPECT_EQ(params, expected) << c.link << " host=" << params.host.c_str()
                                << " port=" << params.port.c_str()
                                << " path=" << params.path.c_str()
                                << " unknown=" << params.unknownItems.c_str();
  }
}

TEST(LaunchLinkParseTest, Keys) {
  const LaunchUrlParams p = ParseLaunchUrl(
      L"qor12://host:443/launch?param1=a%20b&param2=H&protocol=S/u/t&foo=1&bar&version=12.6"
      L"&requires=rt1&profileid=P&sessionid=S1&qor_proxy=cp&qor_suri=https://s/x"
      L"&qorlauncher_proxy=lp&dashlang=en&subaction=shortcut");
  EXPECT_EQ(p.scheme, L"qor12");
  EXPECT_EQ(p.host, L"host");
  EXPECT_EQ(p.port, L"443");
  EXPECT_EQ(p.path, L"launch");
  EXPECT_EQ(p.param1, L"a%20b");
  EXPECT_EQ(p.param1Parts, (Pieces{L"a%20b"}));
  EXPECT_EQ(p.param2Parts, (Pieces{L"H"}));
  EXPECT_EQ(p.protocol, L"S/u/t");
  EXPECT_EQ(p.protocolParts, (Pieces{L"S", L"u", L"t"}));
  EXPECT_EQ(p.unknownItems, L"foo=1&bar");
  EXPECT_EQ(p.version, L"12.6");
  EXPECT_EQ(p.requiredRuntime, L"rt1");
  EXPECT_EQ(p.profileId, L"P");
  EXPECT_EQ(p.sessionId, L"S1");
  EXPECT_EQ(p.clientProxy, L"cp");
  EXPECT_EQ(p.siteUrl, L"https://s/x");
  EXPECT_EQ(p.launcherProxy, L"lp");
  EXPECT_EQ(p.dashLanguage, L"en");
  EXPECT_EQ(p.subaction, L"shortcut");
}

TEST(LaunchLinkParseTest, RepeatedAndEmptyValuesReplaceTheParts) {
  struct Case {
    const wchar_t* query;
    const wchar_t* param1;
    Pieces param1Parts;
    Pieces protocolParts;
  };
  const Case cases[] = {
      {L"param1=a&param1=b", L"b", {L"b"}, {}},
      {L"param1=a&param1=", L"", {}, {}},
      {L"param1=", L"", {}, {}},
      {L"protocol=", L"", {}, {}},
      {L"protocol=S//t", L"", {}, {L"S", L"", L"t"}},
      {L"protocol=S/u/", L"", {}, {L"S", L"u"}},
      {L"protocol=A/B/C/D&protocol=x", L"", {}, {L"x"}},
  };
  for (const Case& c : cases) {
    const LaunchUrlParams p = ParseLaunchUrl(CWString(L"qor12://h/p?") + c.query);
    EXPECT_EQ(p.param1, c.param1) << c.query;
    EXPECT_EQ(p.param1Parts, c.param1Parts) << c.query;
    EXPECT_EQ(p.protocolParts, c.protocolParts) << c.query;
  }
}

TEST(LaunchLinkParseTest, CopiesAndMovesKeepEveryField) {
  const LaunchUrlParams original =
      ParseLaunchUrl(L"qor12://h:1/p?param1=a&param2=b&protocol=S/u&x=y");
  LaunchUrlParams copy = original;
  EXPECT_EQ(copy, original);
  LaunchUrlParams moved;
  moved = std::move(copy);
  EXPECT_EQ(moved, original);
}

// Only a text that reads as a link of another scheme is foreign: a command line never is.
TEST(LaunchLinkParseTest, ForeignLinks) {
  const struct {
    const wchar_t* text;
    const wchar_t* scheme;
    bool foreign;
  } cases[] = {
      {L"qor12://h/launch", L"qor12", false},
      {L"qorsr12://h/launch", L"qorsr12", false},
      {L"qor13://h/launch", L"qor13", true},
      {L"QOR12://h/launch", L"QOR12", true},
      {L"svn+ssh.x-1://h", L"svn+ssh.x-1", true},
      {L"-action launch -url https://h", L"", false},
      {L"1qor://h", L"", false},
      {L"://h", L"", false},
      {L"q\u00e9://h", L"", false},
      {L"qor12:/h", L"", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LinkScheme(c.text), c.scheme) << c.text;
    EXPECT_EQ(IsForeignLink(c.text), c.foreign) << c.text;
  }
}

}  // namespace
