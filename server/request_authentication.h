// The authentication step of every request to the web server.
//
// Until request authentication lands this is a seam: it adds no line and sets no option, as
// for a server version that supports none.
#pragma once

#include <curl/curl.h>

class LauncherContext;

// Adds the request's authentication header lines to `list` and sets its options on the
// context's handle.
void ApplyRequestAuthentication(LauncherContext& context, curl_slist*& list);
