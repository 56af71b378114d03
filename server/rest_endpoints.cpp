// Package and REST URLs from the server address. Values in a REST path or query are escaped,
// so that blanks, "&", "#", "/" or "?" stay part of them, and a value in the path stays its one
// segment ("." and ".." too).
#include "server/rest_endpoints.h"

#include <vector>

#include "context/launcher_context.h"
#include "context/server_version.h"
#include "foundation/base64.h"
#include "foundation/decimal_int.h"
#include "server/url_escape.h"

namespace {

// Uses "?" to open the query, so it fits only a URL that has none yet, as the package URLs passed
// by both callers; an empty xSessionId leaves the URL unchanged.
CWString WithSessionId(const LauncherContext& context, CWString url) {
  if (!context.xSessionId.empty()) {
    url.AppendFormat(L"?xsessionid=%s", EscapeUrlValue(context.xSessionId));
  }
  return url;
}

// The REST API's base: "<site>/api/<version>", else "<scheme>://<host>[:<port>]/qor/api/v2".
CWString RestBase(const LauncherContext& context, const CWString& version) {
  // With a site URL the API version goes into the path; without one `version` is ignored and the
  // path is always "/qor/api/v2".
  CWString base;
  if (!context.siteUrl.empty()) {
    base.Format(L"%s/api/%s", context.siteUrl, version);
  } else {
    base.Format(L"%s://%s%s/qor/api/v2", context.serverScheme, context.serverHost,
                FormatPortSuffix(ReadDecimalInt(context.serverPort)));
  }
  return base;
}

CWString SessionActionUrl(const LauncherContext& context, const CWString& version,
                          const wchar_t* action) {
  CWString url = RestBase(context, version);
  // The session id is escaped as one path segment; `action` is a literal from the callers and goes
  // in unescaped.
  url.AppendFormat(L"/sessions/%s?action=%s", EscapeUrlSegment(GetSessionId(context)), action);
  return url;
}

CWString ChooserUrl(const LauncherContext& context, const wchar_t* kind, const CWString& profile,
                    const CWString& user, const CWString& token) {
  CWString url;
  if (!context.siteUrl.empty()) {
    url.Format(L"%s/api/v2/site/util/%s/", context.siteUrl, kind);
  } else {
    // Unlike RestBase, the port is always written here, even when it reads 0.
    url.Format(L"%s://%s:%d/qor/api/v2/site/util/%s/", context.serverScheme, context.serverHost,
               ReadDecimalInt(context.serverPort), kind);
  }
  // Both user and token are needed for the dashboard form; user "ann" with an empty token gives
  // ".../chooser/<profile>".
  if (!user.empty() && !token.empty()) {
    url.AppendFormat(L"dashboard/%s/%s/%s", EscapeUrlSegment(profile), EscapeUrlSegment(user),
                     EscapeUrlSegment(token));
  } else {
    url.append(EscapeUrlSegment(profile));
  }
  return url;
}

}  // namespace

CWString GetServerBaseUrl(const LauncherContext& context, bool plain) {
  // A site URL is returned unchanged: `plain` and uiBasePath have no effect on it.
  if (!context.siteUrl.empty()) return context.siteUrl;
  CWString base;
  base.Format(L"%s://%s:%d", context.serverScheme, context.serverHost,
              ReadDecimalInt(context.serverPort));
  // `plain` stops at the authority, with no "/qor" or "/qorui" path.
  if (!plain) base.append(context.uiBasePath ? L"/qorui" : L"/qor");
  return base;
}

CWString BuildPackageUrl(const LauncherContext& context, bool plain, const CWString& fileName) {
  CWString url;
  url.Format(L"%s/packages/%s", GetServerBaseUrl(context, plain), EscapeUrlSegment(fileName));
  return WithSessionId(context, url);
}

CWString BuildLauncherPackageUrl(LauncherContext& context, const CWString& fileName) {
  CWString url;
  url.Format(L"%s/packages/launcher/%s", GetServerBaseUrl(context, false),
             EscapeUrlSegment(fileName));
  return WithSessionId(context, url);
}

CWString GetUrlParam1(const LauncherContext& context) { return context.urlParam1; }

// For example 8443 gives ":8443", and 0 or a negative port gives "".
CWString FormatPortSuffix(int port) {
  CWString suffix;
  if (port > 0) suffix.Format(L":%d", port);
  return suffix;
}

CWString BuildChooserUrl(const LauncherContext& context, const CWString& profile,
                         const CWString& user, const CWString& token) {
  return ChooserUrl(context, L"chooser", profile, user, token);
}

CWString BuildChooserGroupUrl(const LauncherContext& context, const CWString& profile,
                              const CWString& user, const CWString& token) {
  return ChooserUrl(context, L"choosergroup", profile, user, token);
}

CWString BuildSessionLaunchUrl(const LauncherContext& context, const CWString& version) {
  CWString url = RestBase(context, version);
  url.AppendFormat(L"/sessions/launch/%s", EscapeUrlSegment(context.profileId));
  return url;
}

CWString BuildLaunchRequest(const LauncherContext& context, const CWString& version) {
  std::vector<CWString> items;
  const auto add = [&](const wchar_t* name, const CWString& value) {
    if (value.empty()) return;
    CWString item;
    item.Format(L"%s=%s", name, EscapeUrlValue(value));
    items.push_back(item);
  };
  // Each query name can appear twice, once from the plain field and once from the record's id, and
  // both are added when both are set; `add` skips empty values.
  add(L"CommandMacro", context.commandMacro);
  add(L"SelectedNodeId", context.selectedNodeId);
  add(L"SelectedNodeId", context.selectedNode.id);
  add(L"SelectedNodeGroupId", context.selectedNodeGroupId);
  add(L"SelectedNodeGroupId", context.selectedNodeGroup.id);
  add(L"ReuseSessionId", context.sessionId);
  add(L"ReuseSessionId", context.reuseSession.id);
  // A literal item with nothing to escape, always placed after the value items.
  if (context.preferWebClient) items.emplace_back(L"clientPreference=2");

  CWString url = BuildSessionLaunchUrl(context, version);
  // The first item follows "?" and each later one follows "&", e.g.
  // "…/launch/p?CommandMacro=a&ReuseSessionId=7".
  for (size_t i = 0; i < items.size(); ++i) url.append(i == 0 ? L"?" : L"&").append(items[i]);
  return url;
}

CWString BuildResumeUrl(const LauncherContext& context, const CWString& version) {
  return SessionActionUrl(context, version, L"resume");
}

CWString BuildJoinUrl(const LauncherContext& context, const CWString& version) {
  return SessionActionUrl(context, version, L"join");
}

// The version argument is unused; the site URL is never consulted, and the port is left out when
// it reads 0 or less.
CWString BuildLoginUrl(const LauncherContext& context, const CWString&) {
  CWString url;
  url.Format(L"%s://%s%s/qor/api/v2/users/login", context.serverScheme, context.serverHost,
             FormatPortSuffix(ReadDecimalInt(context.serverPort)));
  return url;
}

CWString BuildEventsUrl(const LauncherContext& context, const CWString& user,
                        const CWString& token) {
  CWString url;
  if (!context.siteUrl.empty()) {
    url.Format(L"%s/api/v1/events/", context.siteUrl);
  } else {
    url.Format(L"%s://%s:%d/qor/api/v1/events/", context.serverScheme, context.serverHost,
               ReadDecimalInt(context.serverPort));
  }
  // For a current server, user and token are base64-encoded, each wrapped in "enc{…}" and joined
  // by "_". After escaping, every remaining "_" becomes "/", which makes the separator a path
  // slash. This form is appended even when user or token is empty.
  if (IsServerVersionSupported(context) && !IsServerVersionLegacy(context)) {
    // Without an HTTP handle a current server gets the bare events URL, with no identity.
    if (context.httpHandle == nullptr) return url;
    CWString identity;
    identity.Format(L"enc{%s}_enc{%s}", CWString(Utf8ToWide(Base64Encode(WideToUtf8(user)))),
                    CWString(Utf8ToWide(Base64Encode(WideToUtf8(token)))));
    CWString escaped = EscapeUrlValue(identity);
    escaped.Replace(L"_", L"/");
    return url.append(escaped);
  }
  // An older server gets an identity only when both parts are given.
  if (user.empty() || token.empty()) return url;
  if (context.httpHandle == nullptr) {
    // Without a handle the parts are appended raw, so any "/" or "?" in them changes the path.
    url.AppendFormat(L"%s/%s", user, token);
    return url;
  }
  url.AppendFormat(L"%s/%s", EscapeUrlSegment(user), EscapeUrlSegment(token));
  return url;
}

// The reuse session wins over the selected session, which wins over sessionId; empty ids are
// skipped.
CWString GetSessionId(const LauncherContext& context) {
  if (!context.reuseSession.id.empty()) return context.reuseSession.id;
  if (!context.selectedSession.id.empty()) return context.selectedSession.id;
  return context.sessionId;
}
