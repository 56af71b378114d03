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
      // One link-local address on two interfaces is two servers.
      {"https://[fe80::1%25eth0]:8443/x", "https://[fe80::1%25eth0]:8443"},
      {"https://[FE80::1%25eth1]:8443", "https://[fe80::1%25eth1]:8443"},
      {"http://[fe80::1%25Wlan0]/", "http://[fe80::1%25Wlan0]:80"},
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

TEST(UrlOriginTest, OnlyTheHostsOwnMoveToHttpsOnDefaultPortsIsAnUpgrade) {
  const struct {
    const char* from;
    const char* to;
    bool upgrade;
  } cases[] = {
      {"http://qor.example.com/qor/api", "https://QOR.example.com/qor/api", true},
      {"http://h:80/", "https://h:443/x", true},
      {"http://[fe80::1%25eth0]/", "https://[fe80::1%25eth0]/", true},
      {"http://[fe80::1%25eth0]/", "https://[fe80::1%25eth1]/", false},
      {"http://h:8080/", "https://h:8443/", false},
      {"http://h/", "https://h:8443/", false},
      {"http://h:8080/", "https://h/", false},
      {"http://h/", "https://other/", false},
      {"http://h/", "https://h.evil.example/", false},
      {"https://h/", "http://h/", false},
      {"http://h/", "http://h/", false},
      {"https://h/", "https://h/", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsTransportUpgrade(UrlOrigin(c.from), UrlOrigin(c.to)), c.upgrade)
        << c.from << " -> " << c.to;
  }
}

}  // namespace
