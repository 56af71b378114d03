// Where a URL leads, as the HTTP library reads it: the origin that credentials and redirects
// are bound to.
#pragma once

#include <string>

// "scheme://host:port" of an absolute URL: scheme and host in lower case, the port always
// given (the scheme's default when the URL names none); empty when the library cannot parse it.
std::string UrlOrigin(const std::string& url);
