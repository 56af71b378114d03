// The HTTP library's start for each parse of a link or command line: its global state once per
// run, and a fresh transfer handle every time.
#pragma once

class LauncherContext;

// Unless `skipGlobalInit`: starts TLS and the library's global state (EndRun ends it) and sets
// httpInitialised. Then empties the transfer state, makes a new httpHandle (every one stays in
// httpHandles while the context lives) and reads httpsDefault and allowLegacyRenegotiation from
// the settings. False, after "Error: Failed to Initialize libcurl." on standard output, when no
// handle can be made.
bool InitHttp(LauncherContext& context, bool skipGlobalInit);
