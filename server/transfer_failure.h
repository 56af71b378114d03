// Why a transfer on the context's handle gave nothing to use, in the same words on every road:
// REST requests, runtime downloads of a launch link and launcher package downloads.
#pragma once

#include "foundation/wide_string.h"

class LauncherContext;

// One line, no line end, control characters escaped; read right after the transfer, before the
// handle is reset. With `result` 0 (the transfer completed): the proxy's own refusal (a 407, or
// a 401 the proxy answered itself), else empty, the status being the server's to explain. With
// a library code: a bound of our own that ended it (a reply or header past its size, a redirect
// refused, a proxy prompt cancelled) alone; otherwise the library's detail (its error buffer, or
// its text for the code) and the code, after which of the proxy or the server could not be
// reached, failed TLS or refused the tunnel (its address, without credentials) and which bound
// ended a slow transfer (the connection time, the speed floor or the deadline):
// "The proxy 127.0.0.1:3128 could not be reached: Failed to connect to ... . (7)."
CWString TransferFailureText(const LauncherContext& context, int result);

// The same, for a REST request's messages: the line with a line end, or "" when empty.
CWString TransferFailureLine(const LauncherContext& context, int result);
