// The URLs of the web server: its packages and its REST API, built from the server address in
// the context.
#pragma once

#include "foundation/wide_string.h"

class LauncherContext;

// The packages' base: the site URL when there is one; else "<scheme>://<host>:<port>" when
// `plain`, with "/qorui" (uiBasePath) or "/qor" after it otherwise; an empty port reads 0.
CWString GetServerBaseUrl(const LauncherContext& context, bool plain);

// "<GetServerBaseUrl(plain)>/packages/<fileName>", with "?xsessionid=<id>" when the context has
// one; both values escaped.
CWString BuildPackageUrl(const LauncherContext& context, bool plain, const CWString& fileName);

// "<GetServerBaseUrl(false)>/packages/launcher/<fileName>", with "?xsessionid=<id>" when the
// context has one; both values escaped.
CWString BuildLauncherPackageUrl(LauncherContext& context, const CWString& fileName);

// The launch link's param1 as given.
CWString GetUrlParam1(const LauncherContext& context);

// ":<port>" when `port` is above 0, else an empty text.
CWString FormatPortSuffix(int port);

// The node chooser's URL of `profile`: the dashboard form with user and token when both are
// given, else the profile's short form, each value escaped; ":<port>" always without a site
// URL.
CWString BuildChooserUrl(const LauncherContext& context, const CWString& profile,
                         const CWString& user, const CWString& token);
// The same for the node-group chooser ("choosergroup").
CWString BuildChooserGroupUrl(const LauncherContext& context, const CWString& profile,
                              const CWString& user, const CWString& token);

// The launch URL of profileId (escaped); `version` names the API under a site URL only.
CWString BuildSessionLaunchUrl(const LauncherContext& context, const CWString& version);
// The launch URL and its query of the present launch values (each escaped), in a fixed order,
// joined with "&"; no query without one.
CWString BuildLaunchRequest(const LauncherContext& context, const CWString& version);
// The URL of GetSessionId (escaped) with "?action=resume".
CWString BuildResumeUrl(const LauncherContext& context, const CWString& version);
// The URL of GetSessionId (escaped) with "?action=join".
CWString BuildJoinUrl(const LauncherContext& context, const CWString& version);
// The users' login URL; it has no site form.
CWString BuildLoginUrl(const LauncherContext& context, const CWString& version);
// The events URL followed by the user identity: for a current server the escaped
// "enc{<base64 user>}/enc{<base64 token>}", for an older one "<escaped user>/<escaped token>"
// when both are given; without an HTTP handle nothing, or (older server) both unescaped.
CWString BuildEventsUrl(const LauncherContext& context, const CWString& user,
                        const CWString& token);

// The reuse session's id, else the selected session's id, else sessionId.
CWString GetSessionId(const LauncherContext& context);
