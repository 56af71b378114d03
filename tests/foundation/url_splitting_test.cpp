// Delimiter cuts, piece splitting and the URL splitter, as tables.
#include "foundation/url_splitting.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Pieces = std::vector<CWString>;

TEST(UrlSplittingTest, ParseUrl) {
  struct Case {
    const char* url;
    UrlParts parts;  // query, path, scheme, host, port, user, password
  };
  // An unclosed bracket empties host and port, and text after "]" other than ":" drops the port.
  // Without a scheme, host:port and user:pw@ still split. The query stays empty in every row, and
  // text after "?" ends up in path or host. Ports are never range-checked, and "" gives all fields
  // empty.
  const Case cases[] = {
      {"https://u:p@host:443/qor/api?x=1",
       {L"", L"/qor/api?x=1", L"https", L"host", L"443", L"u", L"p"}},
      {"http://[::1]:81/x", {L"", L"/x", L"http", L"[::1]", L"81", L"", L""}},
      {"http://[::1/x", {L"", L"/x", L"http", L"", L"", L"", L""}},
      {"http://[::1]x:5/x", {L"", L"/x", L"http", L"[::1]", L"", L"", L""}},
      {"host:81", {L"", L"", L"", L"host", L"81", L"", L""}},
      {"user:pw@proxyhost:80", {L"", L"", L"", L"proxyhost", L"80", L"user", L"pw"}},
      {"user@h", {L"", L"", L"", L"h", L"", L"user", L""}},
      // The user information ends at the last "@" before the host; the password at none.
      {"http://bob:s@cret99@127.0.0.1:8080/x",
       {L"", L"/x", L"http", L"127.0.0.1", L"8080", L"bob", L"s@cret99"}},
      {"socks5://bob:p@s:s@[::1]:1080", {L"", L"", L"socks5", L"[::1]", L"1080", L"bob", L"p@s:s"}},
      {"a@b@h", {L"", L"", L"", L"h", L"", L"a@b", L""}},
      {"http://u:p@h/a@b", {L"", L"/a@b", L"http", L"h", L"", L"u", L"p"}},
      {"http://u:p@h#a@b", {L"", L"", L"http", L"h#a@b", L"", L"u", L"p"}},
      {"http://host:", {L"", L"", L"http", L"host", L"", L"", L""}},
      {"http://host", {L"", L"", L"http", L"host", L"", L"", L""}},
      {"http://host?x=1/y", {L"", L"/y", L"http", L"host?x=1", L"", L"", L""}},
      {"http://host?a=b@c", {L"", L"", L"http", L"host", L"", L"", L""}},
      {"http://", {L"", L"", L"http", L"", L"", L"", L""}},
      {"", {}},
      // The query mark lies before the authority's start: an empty authority.
      {"a?b://host", {L"", L"", L"a?b", L"", L"", L"", L""}},
      {"a?b://[x", {L"", L"", L"a?b", L"", L"", L"", L""}},
      // A ":" that does not start "://" means no scheme.
      {"mailto:x/y", {L"", L"/y", L"", L"mailto", L"x", L"", L""}},
      {"http://h\xC3\xA9llo.example:8\xC3\xA9/p\xC3\xA9",
       {L"", L"/p\u00e9", L"http", L"h\u00e9llo.example", L"8\u00e9", L"", L""}},
      {"http://h:99999999999999/", {L"", L"/", L"http", L"h", L"99999999999999", L"", L""}},
  };
  for (const Case& c : cases) {
    // ParseUrl takes narrow text and decodes it as UTF-8, so C3 A9 comes back as é.
    const UrlParts parts = ParseUrl(c.url);
    SCOPED_TRACE(c.url);
    EXPECT_EQ(parts.query, c.parts.query);
    EXPECT_EQ(parts.path, c.parts.path);
    EXPECT_EQ(parts.scheme, c.parts.scheme);
    EXPECT_EQ(parts.host, c.parts.host);
    EXPECT_EQ(parts.port, c.parts.port);
    EXPECT_EQ(parts.user, c.parts.user);
    EXPECT_EQ(parts.password, c.parts.password);
  }
}

TEST(UrlSplittingTest, SplitBeforeAndAfter) {
  struct Case {
    bool before;
    const wchar_t* source;
    const wchar_t* delimiter;
    const wchar_t* result;
    const wchar_t* left;
  };
  // SplitBefore returns the text before the first delimiter and leaves what follows it; without a
  // delimiter it returns empty and leaves the source whole. SplitAfter cuts at the first ":" as
  // well ("h:1:2" gives "1:2"), and a trailing delimiter gives an empty result and is dropped.
  const Case cases[] = {
      {true, L"qor12://h/p", L"://", L"qor12", L"h/p"},
      {true, L"qor12://h/p", L"#", L"", L"qor12://h/p"},
      {true, L"a/b/c", L"/", L"a", L"b/c"},
      {true, L"/x", L"/", L"", L"x"},
      {false, L"host:443", L":", L"443", L"host"},
      {false, L"h:1:2", L":", L"1:2", L"h"},
      {false, L"host", L":", L"", L"host"},
      {false, L"host:", L":", L"", L"host"},
  };
  for (const Case& c : cases) {
    CWString source = c.source;
    const CWString result =
        c.before ? SplitBefore(source, c.delimiter) : SplitAfter(source, c.delimiter);
    EXPECT_EQ(result, c.result) << c.source;
    EXPECT_EQ(source, c.left) << c.source;
  }
}

TEST(UrlSplittingTest, PortFromHostPort) {
  struct Case {
    const wchar_t* text;
    int port;
    const wchar_t* host;
  };
  // The host keeps the text before the first ":". The port skips leading blanks, takes a sign,
  // stops at the first non-digit and clamps to the int range, and text with no digits, or no ":",
  // gives 0.
  const Case cases[] = {
      {L"host", 0, L"host"},
      {L"host:abc", 0, L"host"},
      {L"h:1:2", 1, L"h"},
      {L"h:443", 443, L"h"},
      {L"h: +81", 81, L"h"},
      {L"h:\t-5x", -5, L"h"},
      {L"h:99999999999", 2147483647, L"h"},
      {L"h:-99999999999", -2147483647 - 1, L"h"},
      {L":8080", 8080, L""},
  };
  for (const Case& c : cases) {
    CWString text = c.text;
    EXPECT_EQ(PortFromHostPort(text), c.port) << c.text;
    EXPECT_EQ(text, c.host) << c.text;
  }
}

TEST(UrlSplittingTest, SplitStringInto) {
  struct Case {
    const wchar_t* text;
    Pieces pieces;
  };
  // A trailing delimiter makes no empty last piece ("a&" gives one) but a leading one does. An
  // empty text gives no pieces, and "&" gives one empty piece.
  const Case cases[] = {
      {L"a&b", {L"a", L"b"}},
      {L"a&&b", {L"a", L"", L"b"}},
      {L"a&", {L"a"}},
      {L"&a", {L"", L"a"}},
      {L"", {}},
      {L"&", {L""}},
      {L"&&", {L"", L""}},
      {L"abc", {L"abc"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SplitString(c.text, L'&'), c.pieces) << c.text;
  }
  Pieces existing = {L"kept"};
  // SplitStringInto appends after the existing items and returns the same vector it was given.
  Pieces& returned = SplitStringInto(L"x/y", L'/', existing);
  EXPECT_EQ(&returned, &existing);
  EXPECT_EQ(existing, (Pieces{L"kept", L"x", L"y"}));
}

}  // namespace
