// The authentication step of every request to the web server; the LauncherContext setters of
// the command line's credentials (SetUserName ... SetProxyHeaderAuthList) are defined beside it.
#pragma once

#include <curl/curl.h>

#include "foundation/wide_string.h"

class LauncherContext;

// For a supported server, the first method that applies: the -headerauth lines, web login (a
// log line only), Basic, Negotiate, the API key (moving on through the key list) or the
// launcher token with the login cookie; lines go to `list`, options onto the context's handle.
// The command line's methods (all but the last) apply only when `url` lies at the context's
// credentialOrigin (or none is bound); a transfer elsewhere gets the launcher token and cookie
// of the link instead, with one log line naming its origin.
void ApplyRequestAuthentication(LauncherContext& context, curl_slist*& list, const CWString& url);

// "Authorization: QOR <SHA-1 hex of MakeTokenBody(userName)>/<tokenPart>".
CWString BuildAuthorizationHeader(const LauncherContext& context);

// "<userName>:<password>" in UTF-8.
CAString GetBasicCredentials(const LauncherContext& context);
