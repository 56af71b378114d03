// The launch link splitter and its secret masking, which find the query items the same way.
#include "launcher/launch_link_parse.h"

#include <string>
#include <vector>

#include "launcher/url_splitting.h"

namespace {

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
  const size_t close = authority.find(L']');
  if (authority.starts_with(L'[') && close != CWString::npos) {
    CWString after = authority.substr(close + 1);
    params.host = authority.substr(0, close + 1);
    params.port = std::to_wstring(after.starts_with(L':') ? PortFromHostPort(after) : 0);
    return;
  }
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

CWString MaskProtocolValue(std::wstring_view value) {
  CWString masked;
  size_t start = 0;
  for (int index = 0;; ++index) {
    size_t end = value.find(L'/', start);
    if (end == std::wstring_view::npos) end = value.size();
    if (index > 0) masked.push_back(L'/');
    const bool secret = (index == 2 || index == 3) && end > start;
    masked.append(secret ? kMaskedSecret : value.substr(start, end - start));
    if (end == value.size()) return masked;
    start = end + 1;
  }
}

CWString MaskItem(const CWString& item) {
  static constexpr std::wstring_view kProtocol = L"protocol=";
  if (item.starts_with(kProtocol)) {
    return CWString(kProtocol) +
           MaskProtocolValue(std::wstring_view(item).substr(kProtocol.size()));
  }
  for (std::wstring_view key :
       {std::wstring_view(L"qor_proxy="), std::wstring_view(L"qorlauncher_proxy=")}) {
    if (!item.starts_with(key)) continue;
    const std::wstring_view value = std::wstring_view(item).substr(key.size());
    if (value.find(L'@') != std::wstring_view::npos || value.starts_with(L"enc")) {
      return CWString(key) + CWString(kMaskedSecret);
    }
  }
  return item;
}

}  // namespace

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

CWString MaskLinkSecrets(const CWString& text, bool debugVerbose) {
  if (debugVerbose) return text;
  CWString query = text;
  LaunchUrlParams ignored;
  SplitLinkHead(query, ignored);
  CWString masked = text.substr(0, text.size() - query.size());
  std::vector<CWString> items;
  SplitStringInto(query, L'&', items);
  for (size_t i = 0; i < items.size(); ++i) {
    if (i > 0) masked.push_back(L'&');
    masked.append(MaskItem(items[i]));
  }
  // SplitStringInto drops the empty piece after a final "&"; the text keeps it.
  if (!query.empty() && query.back() == L'&') masked.push_back(L'&');
  return masked;
}
