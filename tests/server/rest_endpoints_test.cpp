// Package URLs: the base from the site URL or the server address, the API base path, and the
// session id.
#include "server/rest_endpoints.h"

#include <gtest/gtest.h>

#include <tuple>

#include "context/launcher_context.h"

namespace {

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
  };
  LauncherContext context;
  context.serverScheme = L"https";
  context.serverHost = L"h";
  for (const Case& c : cases) {
    context.siteUrl = c.site;
    context.serverPort = c.port;
    context.uiBasePath = c.uiBasePath;
    context.xSessionId = c.sessionId;
    EXPECT_EQ(BuildPackageUrl(context, true, L"rt.xml"), c.plainUrl);
    EXPECT_EQ(BuildPackageUrl(context, false, L"rt.xml"), c.url);
    EXPECT_EQ(BuildLauncherPackageUrl(context, L"rt.xml"), c.launcherUrl);
  }
}

}  // namespace
