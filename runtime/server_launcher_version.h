// The launcher version the web server requires, asked at its compatibility endpoint.
//
// Until the server version request lands this is a seam: it logs that it is not available,
// sends nothing and returns -1.
#pragma once

#include "foundation/wide_string.h"

class LauncherContext;

// 1: the answer is stored in `*answer`, or printed ("%s\n") when `answer` is null; 0: the
// transfer failed or the body was empty ("fail" stored or printed for an empty body);
// -1: no HTTP handle, nothing sent.
int GetServerLauncherVersion(LauncherContext& context, CWString* answer);
