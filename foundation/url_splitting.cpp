// Delimiter cuts, piece splitting and the URL splitter.
#include "foundation/url_splitting.h"

#include <algorithm>

#include "foundation/decimal_int.h"

CWString SplitBefore(CWString& source, std::wstring_view delimiter) {
  const size_t at = source.find(delimiter);
  if (at == CWString::npos) return CWString();
  CWString before = source.substr(0, at);
  source.erase(0, at + delimiter.size());
  return before;
}

CWString SplitAfter(CWString& source, std::wstring_view delimiter) {
  const size_t at = source.find(delimiter);
  if (at == CWString::npos) return CWString();
  CWString after = source.substr(at + delimiter.size());
  source.erase(at);
  return after;
}

int PortFromHostPort(CWString& hostPort) { return ReadDecimalInt(SplitAfter(hostPort, L":")); }

std::vector<CWString>& SplitStringInto(const CWString& text, wchar_t separator,
                                       std::vector<CWString>& pieces) {
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = std::min(text.find(separator, start), text.size());
    pieces.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return pieces;
}

std::vector<CWString> SplitString(const CWString& text, wchar_t separator) {
  std::vector<CWString> pieces;
  SplitStringInto(text, separator, pieces);
  return pieces;
}

namespace {

// The bytes [begin, end) of `text` as wide text; empty when the range is empty.
CWString Part(std::string_view text, size_t begin, size_t end) {
  if (end <= begin) return CWString();
  return CWString(Utf8ViewToWide(text.data() + begin, end - begin));
}

}  // namespace

UrlParts ParseUrl(std::string_view url) {
  UrlParts parts;
  if (url.empty()) return parts;
  const size_t queryMark = std::min(url.find('?'), url.size());

  size_t authorityStart = 0;
  const size_t colon = url.find(':');
  if (colon != std::string_view::npos && url.substr(colon, 3) == "://") {
    parts.scheme = Part(url, 0, colon);
    authorityStart = colon + 3;
  }

  // A query mark before the authority's start (a?b://host) leaves the authority empty.
  const size_t slash = url.find('/', authorityStart);
  const size_t authorityEnd =
      slash != std::string_view::npos ? slash : std::max(queryMark, authorityStart);

  // The user information ends at the last "@" before a query or fragment, as the HTTP library
  // and browsers read it: an "@" in a password stays in the password.
  size_t hostStart = authorityStart;
  std::string_view authority = url.substr(authorityStart, authorityEnd - authorityStart);
  authority = authority.substr(0, authority.find_first_of("?#"));
  const size_t lastAt = authority.rfind('@');
  const size_t at = lastAt == std::string_view::npos ? url.size() : authorityStart + lastAt;
  if (at < authorityEnd) {
    const size_t userEnd = std::min(url.find(':', authorityStart), at);
    parts.user = Part(url, authorityStart, userEnd);
    if (userEnd < at) parts.password = Part(url, userEnd + 1, at);
    hostStart = at + 1;
  }

  if (hostStart < authorityEnd && url[hostStart] == '[') {
    const size_t close = url.find(']', hostStart);
    if (close < authorityEnd) {
      parts.host = Part(url, hostStart, close + 1);
      if (close + 1 < authorityEnd && url[close + 1] == ':') {
        parts.port = Part(url, close + 2, authorityEnd);
      }
    }
  } else {
    const size_t hostEnd = std::min(url.find(':', hostStart), authorityEnd);
    parts.host = Part(url, hostStart, hostEnd);
    if (hostEnd < authorityEnd) parts.port = Part(url, hostEnd + 1, authorityEnd);
  }

  if (slash != std::string_view::npos) parts.path = Part(url, slash, url.size());
  return parts;
}
