// The launcher version the web server requires, asked at its compatibility endpoint.
#pragma once

#include "foundation/wide_string.h"

class LauncherContext;

// "<siteUrl>/api/v2/site/compatibility/launcherversion/", or without a site URL
// "<scheme>://<host>:<port as a number, 0 when
// empty>/qor/api/v2/site/compatibility/launcherversion/".
CWString ServerLauncherVersionUrl(const LauncherContext& context);

// A plain GET without request authentication, the server verified, the reply at most 64 KiB.
// 1: the version the whole body holds (ParseWholeVersion), as parsed, is stored in `*answer`,
// or printed ("%s\n") when `answer` is null; 0: the transfer failed, the status was not 200, or
// the body is not a version as a whole (empty, a page, more after it, a part past the int
// range), each said in the log and on standard error, nothing stored or printed; -1: no HTTP
// handle, nothing sent.
int GetServerLauncherVersion(LauncherContext& context, CWString* answer);
