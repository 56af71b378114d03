// Package URLs from the server address.
#include "server/rest_endpoints.h"

#include "context/launcher_context.h"
#include "foundation/decimal_int.h"

namespace {

CWString WithSessionId(const LauncherContext& context, CWString url) {
  if (!context.xSessionId.empty()) url.AppendFormat(L"?xsessionid=%s", context.xSessionId);
  return url;
}

}  // namespace

CWString GetServerBaseUrl(const LauncherContext& context, bool plain) {
  if (!context.siteUrl.empty()) return context.siteUrl;
  CWString base;
  base.Format(L"%s://%s:%d", context.serverScheme, context.serverHost,
              ReadDecimalInt(context.serverPort));
  if (!plain) base.append(context.uiBasePath ? L"/qorui" : L"/qor");
  return base;
}

CWString BuildPackageUrl(const LauncherContext& context, bool plain, const CWString& fileName) {
  CWString url;
  url.Format(L"%s/packages/%s", GetServerBaseUrl(context, plain), fileName);
  return WithSessionId(context, url);
}

CWString BuildLauncherPackageUrl(LauncherContext& context, const CWString& fileName) {
  CWString url;
  url.Format(L"%s/packages/launcher/%s", GetServerBaseUrl(context, false), fileName);
  return WithSessionId(context, url);
}

CWString GetUrlParam1(const LauncherContext& context) { return context.urlParam1; }
