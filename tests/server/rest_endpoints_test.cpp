// Package and REST URLs: the base from the site URL or the server address, the API base path,
// the port forms, escaped launch values and the events identity.
#include "server/rest_endpoints.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <tuple>

#include "context/curl_handles.h"
#include "context/launcher_context.h"

namespace {

// Each row sets the site URL, port, UI base path flag and session id on one context, then checks
// three builders. Passing true gives the form without the /qor or /qorui segment; passing false
// gives the package URL under that segment. BuildLauncherPackageUrl adds "launcher/" before the
// file name.
TEST(RestEndpointsTest, PackageUrls) {
  struct Case {
    const wchar_t* site;
    const wchar_t* port;
    bool uiBasePath;
    const wchar_t* sessionId;
    const wchar_t* plainUrl;
    const wchar_t* url;
    const wchar_t* launcherUrl;
  };
  // With no site URL, an empty port is written as ":0" in package URLs, as the second row shows,
  // and uiBasePath picks "/qorui" over "/qor". With a site URL, the site replaces scheme, host,
  // port and segment, so the fourth row's plain and API forms are the same string.
  const Case cases[] = {
      {L"", L"8443", false, L"", L"https://h:8443/packages/rt.xml",
       L"https://h:8443/qor/packages/rt.xml", L"https://h:8443/qor/packages/launcher/rt.xml"},
      {L"", L"", true, L"", L"https://h:0/packages/rt.xml", L"https://h:0/qorui/packages/rt.xml",
       L"https://h:0/qorui/packages/launcher/rt.xml"},
      {L"", L"443", false, L"s1", L"https://h:443/packages/rt.xml?xsessionid=s1",
       L"https://h:443/qor/packages/rt.xml?xsessionid=s1",
       L"https://h:443/qor/packages/launcher/rt.xml?xsessionid=s1"},
      {L"https://site/base", L"443", true, L"s1",
       L"https://site/base/packages/rt.xml?xsessionid=s1",
       L"https://site/base/packages/rt.xml?xsessionid=s1",
       L"https://site/base/packages/launcher/rt.xml?xsessionid=s1"},
      // The session id is a value: escaped, its own escapes kept.
      {L"", L"443", false, L"s 1&x=2#f%41",
       L"https://h:443/packages/rt.xml?xsessionid=s%201%26x%3D2%23f%41",
       L"https://h:443/qor/packages/rt.xml?xsessionid=s%201%26x%3D2%23f%41",
       L"https://h:443/qor/packages/launcher/rt.xml?xsessionid=s%201%26x%3D2%23f%41"},
  };
  // One context serves every row. The loop overwrites all four varied fields each time, so no row
  // sees a value left over from the row before it.
  LauncherContext context;
  context.serverScheme = L"https";
  context.serverHost = L"h";
  for (const Case& c : cases) {
    context.siteUrl = c.site;
    context.serverPort = c.port;
    context.uiBasePath = c.uiBasePath;
    context.xSessionId = c.sessionId;
    // The session id adds "?xsessionid=" with the escaped value. With an empty id, no query is
    // added at all.
    EXPECT_EQ(BuildPackageUrl(context, true, L"rt.xml"), c.plainUrl);
    EXPECT_EQ(BuildPackageUrl(context, false, L"rt.xml"), c.url);
    EXPECT_EQ(BuildLauncherPackageUrl(context, L"rt.xml"), c.launcherUrl);
  }
  // A file name is a value of the path too: a link's runtime may hold "?", "#" or a blank.
  context.siteUrl.clear();
  // These resets give a known base: no site, port 443, the /qor segment and no session query, so
  // only the escaping of the file name can differ.
  context.serverPort = L"443";
  context.uiBasePath = false;
  context.xSessionId.clear();
  // A blank becomes %20, "?" becomes %3F, "=" becomes %3D and "#" becomes %23. The %41 already
  // present is kept as it is rather than turned into %2541.
  EXPECT_EQ(CAString(BuildPackageUrl(context, false, L"r t?x=1#%41.xml")),
            "https://h:443/qor/packages/r%20t%3Fx%3D1%23%41.xml");
  EXPECT_EQ(CAString(BuildLauncherPackageUrl(context, L"q#1.zip")),
            "https://h:443/qor/packages/launcher/q%231.zip");
}

// Pairs a site and a port with one builder. The builder is a plain function pointer, so each REST
// call is wrapped below in a free function that fixes its version and extra arguments.
struct RestCase {
  const wchar_t* site;
  const wchar_t* port;
  CWString (*build)(const LauncherContext&);
  const wchar_t* url;
};

// Every wrapper passes "v2", which appears as the /api/v2 segment in the expected URLs.
CWString Launch(const LauncherContext& c) { return BuildLaunchRequest(c, L"v2"); }
CWString Resume(const LauncherContext& c) { return BuildResumeUrl(c, L"v2"); }
CWString Join(const LauncherContext& c) { return BuildJoinUrl(c, L"v2"); }
CWString Login(const LauncherContext& c) { return BuildLoginUrl(c, L"v2"); }
CWString Chooser(const LauncherContext& c) { return BuildChooserUrl(c, L"P", L"u", L"t"); }
// This differs from Chooser only in the empty token. The table expects just "chooser/P", dropping
// "dashboard" and the user along with the token.
CWString ChooserShort(const LauncherContext& c) { return BuildChooserUrl(c, L"P", L"u", L""); }
CWString Group(const LauncherContext& c) { return BuildChooserGroupUrl(c, L"P", L"u", L"t"); }

// REST URLs leave out an empty port and also a port of "0", unlike package URLs. The chooser row
// still keeps ":0" for an empty port. Login is built from scheme, host and port even when a site
// URL is set, while launch, join and group use the site.
TEST(RestEndpointsTest, RestUrlsBySiteAndPort) {
  const RestCase cases[] = {
      {L"https://site/base", L"443", Launch, L"https://site/base/api/v2/sessions/launch/P"},
      {L"", L"443", Launch, L"https://h:443/qor/api/v2/sessions/launch/P"},
      {L"", L"", Launch, L"https://h/qor/api/v2/sessions/launch/P"},
      {L"", L"443", Login, L"https://h:443/qor/api/v2/users/login"},
      {L"", L"0", Login, L"https://h/qor/api/v2/users/login"},
      {L"https://site/base", L"443", Login, L"https://h:443/qor/api/v2/users/login"},
      {L"", L"", Resume, L"https://h/qor/api/v2/sessions/S?action=resume"},
      {L"https://site/base", L"", Join, L"https://site/base/api/v2/sessions/S?action=join"},
      {L"", L"", Chooser, L"https://h:0/qor/api/v2/site/util/chooser/dashboard/P/u/t"},
      {L"", L"8443", ChooserShort, L"https://h:8443/qor/api/v2/site/util/chooser/P"},
      {L"https://site/base", L"", Group,
       L"https://site/base/api/v2/site/util/choosergroup/dashboard/P/u/t"},
  };
  LauncherContext context;
  context.serverScheme = L"https";
  context.serverHost = L"h";
  context.uiBasePath = true;  // touches the package base only
  context.profileId = L"P";
  // Resume and Join find their session here when no reuse session is set, which gives the "S" in
  // their expected URLs.
  context.selectedSession.id = L"S";
  for (const RestCase& c : cases) {
    context.siteUrl = c.site;
    context.serverPort = c.port;
    EXPECT_EQ(CAString(c.build(context)), CAString(c.url));
  }
}

// Profile, user and token are values in the chooser's path: a "/", "?", "#" or blank in one of
// them stays part of it.
TEST(RestEndpointsTest, ChooserPathsEscapeTheirValues) {
  LauncherContext context;
  context.serverScheme = L"https";
  context.serverHost = L"h";
  context.serverPort = L"443";
  const wchar_t* const base = L"https://h:443/qor/api/v2/site/util/";
  // Profile, user and token are each escaped on their own, so "/" becomes %2F, "?" becomes %3F,
  // "#" becomes %23 and a blank becomes %20.
  EXPECT_EQ(BuildChooserUrl(context, L"p/1?a#b", L"a b/c", L"t?1#2"),
            CWString(base) + L"chooser/dashboard/p%2F1%3Fa%23b/a%20b%2Fc/t%3F1%232");
  EXPECT_EQ(BuildChooserGroupUrl(context, L"p 1%41", L"u", L"t"),
            CWString(base) + L"choosergroup/dashboard/p%201%41/u/t");
  // With an empty user and token, only the profile follows "chooser/". The "../" stays inside that
  // one segment because its slashes are escaped.
  EXPECT_EQ(BuildChooserUrl(context, L"p/../x", L"", L""), CWString(base) + L"chooser/p%2F..%2Fx");
  context.siteUrl = L"https://site/base";
  // An empty user alone shortens the group URL to the profile, even though a token is given.
  EXPECT_EQ(BuildChooserGroupUrl(context, L"p#", L"", L"t"),
            L"https://site/base/api/v2/site/util/choosergroup/p%23");
}

// The expected query keeps a fixed order: CommandMacro, SelectedNodeId, SelectedNodeGroupId,
// ReuseSessionId, then clientPreference=2 only when the web client is preferred. Empty values are
// left out, so the first row has no query at all.
TEST(RestEndpointsTest, LaunchQueryAndEscapedValues) {
  const struct {
    const wchar_t* macro;
    const wchar_t* nodeId;
    const wchar_t* groupId;
    const wchar_t* reuse;
    bool web;
    const wchar_t* query;
  } cases[] = {
      {L"", L"", L"", L"", false, L""},
      {L"", L"", L"", L"", true, L"?clientPreference=2"},
      {L"m", L"", L"", L"s", false, L"?CommandMacro=m&ReuseSessionId=s"},
      // A value already encoded keeps its escapes.
      {L"k=a%20b", L"", L"", L"", false, L"?CommandMacro=k%3Da%20b"},
      {L"a=b c,d&e", L"n#1", L"g?1", L"r 1", true,
       L"?CommandMacro=a%3Db%20c%2Cd%26e&SelectedNodeId=n%231&SelectedNodeGroupId=g%3F1"
       L"&ReuseSessionId=r%201&clientPreference=2"},
  };
  LauncherContext context;
  // The port is left empty, so the launch URL carries no port.
  context.serverScheme = L"http";
  context.serverHost = L"h";
  // The profile id is a path segment, so its slash appears as %2F in every expected URL.
  context.profileId = L"p/x";
  for (const auto& c : cases) {
    context.commandMacro = c.macro;
    context.selectedNodeId = c.nodeId;
    context.selectedNodeGroupId = c.groupId;
    context.sessionId = c.reuse;
    context.preferWebClient = c.web;
    EXPECT_EQ(BuildLaunchRequest(context, L"v2"),
              CWString(L"http://h/qor/api/v2/sessions/launch/p%2Fx") + c.query);
  }
}

// Node and reuse session each have two sources: the plain id field and the id inside the node or
// session object. When both are set both are sent, plain value first, so each parameter appears
// twice.
TEST(RestEndpointsTest, BothHalvesAndSessionIdChoice) {
  LauncherContext context;
  context.serverScheme = L"http";
  context.serverHost = L"h";
  context.profileId = L"P";
  context.selectedNodeId = L"n1";
  context.selectedNode.id = L"n2";
  context.sessionId = L"b";
  context.reuseSession.id = L"r";
  EXPECT_EQ(BuildLaunchRequest(context, L"v2"),
            L"http://h/qor/api/v2/sessions/launch/P?SelectedNodeId=n1&SelectedNodeId=n2"
            L"&ReuseSessionId=b&ReuseSessionId=r");
  // GetSessionId returns reuseSession.id here, even though sessionId is "b". Once that is cleared,
  // it falls back to selectedSession.id.
  EXPECT_EQ(GetSessionId(context), L"r");
  context.reuseSession.id.clear();
  context.selectedSession.id = L"a";
  EXPECT_EQ(GetSessionId(context), L"a");
  EXPECT_EQ(BuildResumeUrl(context, L"v2"), L"http://h/qor/api/v2/sessions/a?action=resume");
  context.selectedSession.id = L"p/x?y";
  // In join the session id is a path segment, so "/" and "?" are escaped while the "?action=join"
  // added after it is not.
  EXPECT_EQ(BuildJoinUrl(context, L"v2"), L"http://h/qor/api/v2/sessions/p%2Fx%3Fy?action=join");
}

// With a handle and required version 12.1.0, user and token each become an encoded value between
// escaped braces, and even empty ones give the braces. Without a handle at 12.1.0, or without a
// required version, the identity is empty. At 12.0.2 they are URL-escaped with a handle and left
// raw without one.
TEST(RestEndpointsTest, EventsIdentity) {
  // One handle serves every row that asks for one; the other rows leave httpHandle null.
  CurlHandlePtr handle(curl_easy_init());
  const struct {
    bool withHandle;
    const wchar_t* required;
    const wchar_t* user;
    const wchar_t* token;
    const wchar_t* identity;
  } cases[] = {
      {true, L"12.1.0", L"abc", L"t", L"enc%7BYWJj%7D/enc%7BdA%3D%3D%7D"},
      {true, L"12.1.0", L"", L"", L"enc%7B%7D/enc%7B%7D"},
      {false, L"12.1.0", L"abc", L"t", L""},
      {true, L"", L"abc", L"", L""},
      {true, L"12.0.2", L"a b", L"t/1?x", L"a%20b/t%2F1%3Fx"},
      {false, L"12.0.2", L"a b", L"t/1", L"a b/t/1"},
  };
  for (const auto& c : cases) {
    LauncherContext context;
    context.serverScheme = L"https";
    context.serverHost = L"h";
    context.httpHandle = c.withHandle ? handle.get() : nullptr;
    // An empty version text is not parsed, so requiredLauncherVersion keeps its default.
    if (*c.required != L'\0') context.requiredLauncherVersion.Parse(c.required);
    // With no port set, the events URL keeps ":0" and uses /api/v1, not the v2 of the other calls.
    EXPECT_EQ(BuildEventsUrl(context, c.user, c.token),
              CWString(L"https://h:0/qor/api/v1/events/") + c.identity)
        << CAString(c.user) << " " << CAString(c.required);
    context.siteUrl = L"https://site";
    EXPECT_EQ(BuildEventsUrl(context, c.user, c.token),
              CWString(L"https://site/api/v1/events/") + c.identity);
  }
}

}  // namespace
