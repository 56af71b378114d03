// The URLs of the web server's packages, built from the server address in the context.
#pragma once

#include "foundation/wide_string.h"

class LauncherContext;

// The packages' base: the site URL when there is one; else "<scheme>://<host>:<port>" when
// `plain`, with "/qorui" (uiBasePath) or "/qor" after it otherwise; an empty port reads 0.
CWString GetServerBaseUrl(const LauncherContext& context, bool plain);

// "<GetServerBaseUrl(plain)>/packages/<fileName>", with "?xsessionid=<id>" when the context
// has one.
CWString BuildPackageUrl(const LauncherContext& context, bool plain, const CWString& fileName);

// "<GetServerBaseUrl(false)>/packages/launcher/<fileName>", with "?xsessionid=<id>" when the
// context has one.
CWString BuildLauncherPackageUrl(LauncherContext& context, const CWString& fileName);

// The launch link's param1 as given.
CWString GetUrlParam1(const LauncherContext& context);
