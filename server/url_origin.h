// Where a URL leads, as the HTTP library reads it: the origin that credentials and redirects
// are bound to.
#pragma once

#include <string>

// "scheme://host:port" of an absolute URL: scheme and host in lower case (an IPv6 zone kept as
// "%25zone"), the port always given (the scheme's default when the URL names none); empty when
// the library cannot parse it.
std::string UrlOrigin(const std::string& url);

// Whether going from `origin` to `target` (both UrlOrigin texts) only moves plain HTTP on its
// default port to HTTPS on its own at the same host, as servers that allow no plain HTTP do.
bool IsTransportUpgrade(const std::string& origin, const std::string& target);
