// The authentication step of every request to the web server; the LauncherContext setters of
// the command line's credentials (SetUserName ... SetProxyHeaderAuthList) are defined beside it.
//
// Until request authentication lands ApplyRequestAuthentication is a seam: it adds no line and
// sets no option, as for a server version that supports none.
#pragma once

#include <curl/curl.h>

class LauncherContext;

// Adds the request's authentication header lines to `list` and sets its options on the
// context's handle.
void ApplyRequestAuthentication(LauncherContext& context, curl_slist*& list);
