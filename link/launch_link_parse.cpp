// The launch link splitter.
#include "link/launch_link_parse.h"

#include <string>
#include <vector>

#include "foundation/url_splitting.h"

namespace {

// One row of the key table: the item prefix, the record field that receives the text after it, and
// optionally a list field refilled by splitting that text at partSeparator.
struct LinkKey {
  std::wstring_view key;
  CWString LaunchUrlParams::*field;
  std::vector<CWString> LaunchUrlParams::*parts;  // null: no further split
  wchar_t partSeparator;
};

// In the order in which each item is tested; no key is the beginning of another.
constexpr LinkKey kLinkKeys[] = {
    {L"param1=", &LaunchUrlParams::param1, &LaunchUrlParams::param1Parts, L'&'},
    {L"param2=", &LaunchUrlParams::param2, &LaunchUrlParams::param2Parts, L'&'},
    {L"version=", &LaunchUrlParams::version, nullptr, 0},
    {L"requires=", &LaunchUrlParams::requiredRuntime, nullptr, 0},
    {L"protocol=", &LaunchUrlParams::protocol, &LaunchUrlParams::protocolParts, L'/'},
    {L"profileid=", &LaunchUrlParams::profileId, nullptr, 0},
    {L"sessionid=", &LaunchUrlParams::sessionId, nullptr, 0},
    {L"qor_proxy=", &LaunchUrlParams::clientProxy, nullptr, 0},
    {L"qor_suri=", &LaunchUrlParams::siteUrl, nullptr, 0},
    {L"qorlauncher_proxy=", &LaunchUrlParams::launcherProxy, nullptr, 0},
    {L"dashlang=", &LaunchUrlParams::dashLanguage, nullptr, 0},
    {L"subaction=", &LaunchUrlParams::subaction, nullptr, 0},
};

// Host and port of the authority. A bracketed address keeps its brackets and takes its port
// only from a ":" right after the "]".
void SplitAuthority(CWString authority, LaunchUrlParams& params) {
  // A bracketed address "[::1]:8080" gives host "[::1]" and the port read from ":8080"; "[::1]"
  // alone or "[::1]x" gives port "0".
  const size_t close = authority.find(L']');
  if (authority.starts_with(L'[') && close != CWString::npos) {
    CWString after = authority.substr(close + 1);
    params.host = authority.substr(0, close + 1);
    params.port = std::to_wstring(after.starts_with(L':') ? PortFromHostPort(after) : 0);
    return;
  }
  // Otherwise the host keeps the whole authority, any ":port" included, and only the port is read
  // from it.
  params.port = std::to_wstring(PortFromHostPort(authority));
  params.host = std::move(authority);
}

// Fills scheme, host, port and path; `rest` is left holding the query, always a suffix of
// the text it started as.
void SplitLinkHead(CWString& rest, LaunchUrlParams& params) {
  params.scheme = SplitBefore(rest, L"://");
  SplitAuthority(SplitBefore(rest, L"/"), params);
  params.path = SplitBefore(rest, L"?");
}

}  // namespace

// Each item takes the first key it begins with, case-sensitive. A later item with the same key
// overwrites the field and refills its parts. Unmatched items are rejoined with "&" in their
// order: "a=1&version=2&b=3" gives version "2" and unknownItems "a=1&b=3".
LaunchUrlParams ParseLaunchUrl(CWString link) {
  LaunchUrlParams params;
  SplitLinkHead(link, params);
  std::vector<CWString> items;
  SplitStringInto(link, L'&', items);
  for (const CWString& item : items) {
    const LinkKey* match = nullptr;
    for (const LinkKey& key : kLinkKeys) {
      if (item.starts_with(key.key)) {
        match = &key;
        break;
      }
    }
    if (match == nullptr) {
      if (!params.unknownItems.empty()) params.unknownItems.push_back(L'&');
      params.unknownItems.append(item);
      continue;
    }
    CWString& field = params.*(match->field);
    field = item.substr(match->key.size());
    if (match->parts != nullptr) {
      std::vector<CWString>& parts = params.*(match->parts);
      parts.clear();
      SplitStringInto(field, match->partSeparator, parts);
    }
  }
  return params;
}

size_t LinkQueryStart(const CWString& link) {
  CWString rest = link;
  LaunchUrlParams ignored;
  SplitLinkHead(rest, ignored);
  // Because SplitLinkHead only ever cuts from the front, the length it removed is the query's
  // offset.
  return link.size() - rest.size();
}

CWString LinkScheme(const CWString& text) {
  const auto letter = [](wchar_t c) {
    return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z');
  };
  const size_t end = text.find(L"://");
  if (end == CWString::npos || end == 0 || !letter(text[0])) return CWString();
  for (size_t i = 1; i < end; ++i) {
    const wchar_t c = text[i];
    if (!letter(c) && !(c >= L'0' && c <= L'9') && c != L'+' && c != L'-' && c != L'.') {
      return CWString();
    }
  }
  return text.substr(0, end);
}

bool IsForeignLink(const CWString& text) {
  const CWString scheme = LinkScheme(text);
  return !scheme.empty() && scheme != L"qor12" && scheme != L"qorsr12";
}
