// The URLs of the web server's REST endpoints and packages.
//
// Until the endpoint builders land BuildLauncherPackageUrl is a seam: it logs that it is not
// available and gives "".
#pragma once

#include "foundation/wide_string.h"

class LauncherContext;

// "<server base>/packages/launcher/<fileName>", with "?xsessionid=<id>" when the context has
// one.
CWString BuildLauncherPackageUrl(LauncherContext& context, const CWString& fileName);
