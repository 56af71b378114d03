// Origins as the HTTP library reads URLs: what counts as one server.
#include "server/url_origin.h"

#include <gtest/gtest.h>

namespace {

TEST(UrlOriginTest, SchemeHostAndPortWithTheDefaultFilledIn) {
  const struct {
    const char* url;
    const char* origin;
  } cases[] = {
      {"https://Qor.Example.com/qor/api?x=1", "https://qor.example.com:443"},
      {"HTTP://h:8080", "http://h:8080"},
      {"http://h", "http://h:80"},
      {"http://user:pw@h:81/p", "http://h:81"},
      {"https://[::1]:8443/", "https://[::1]:8443"},
      // A user part that looks like a host does not change where the request goes.
      {"http://127.0.0.1:1@other:2/", "http://other:2"},
      {"h:8080/x", ""},  // no scheme: nothing the library would fetch
      {"file:///etc/passwd", ""},
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(UrlOrigin(c.url), c.origin) << c.url;
  }
}

}  // namespace
