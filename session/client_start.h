// Starting the native client of a checked and extracted runtime, which ends the run.
#pragma once

#include "foundation/wide_string.h"

class LauncherContext;

// Starts the loaded runtime manifest's launch program from its cache folder, in its client
// configuration folder, with the link's param1 decoded as its argument text, and does not wait
// for it. Ends the process: 0 when the client was started, else the start's error code; 2
// before the start when either folder fails RequireTrustedFolder.
[[noreturn]] void LaunchClient(LauncherContext& context);

// param1 as the client gets it: percent escapes decoded to bytes ("+" and bad escapes stay),
// read as UTF-8 (ill-formed bytes become U+FFFD), cut at a decoded NUL.
CWString DecodeClientArguments(const CWString& param1);

// The verbose listing of the proxy variables the client inherits, values masked.
void LogClientProxyVariables(const LauncherContext& context);
