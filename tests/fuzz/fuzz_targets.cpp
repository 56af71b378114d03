// Invariants of the link and URL splitters.
#include "tests/fuzz/fuzz_targets.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/decimal_int.h"
#include "foundation/url_splitting.h"
#include "foundation/wide_string.h"
#include "link/launch_link_parse.h"
#include "link/link_masking.h"
#include "link/link_value_decoding.h"
#include "server/credential_masking.h"

namespace {

CWString Join(const std::vector<CWString>& pieces, wchar_t separator) {
  CWString joined;
  for (size_t i = 0; i < pieces.size(); ++i) {
    if (i > 0) joined.push_back(separator);
    joined.append(pieces[i]);
  }
  return joined;
}

void CheckSplit(const CWString& text, wchar_t separator) {
  std::vector<CWString> pieces = {L"kept"};
  SplitStringInto(text, separator, pieces);
  FUZZ_CHECK(pieces.front() == L"kept");
  pieces.erase(pieces.begin());
  CWString expected = text;
  if (!expected.empty() && expected.back() == separator) expected.pop_back();
  FUZZ_CHECK(Join(pieces, separator) == expected);
}

bool HoldsSecretPart(const std::vector<CWString>& parts) {
  for (size_t index : {2, 3}) {
    if (index < parts.size() && !parts[index].empty() && parts[index] != kMaskedLinkPart) {
      return true;
    }
  }
  return false;
}

// The URL value's password, as the launcher would read it, is neither empty nor masked.
bool HoldsPassword(const CWString& value) {
  const UrlParts url = ParseUrl(WideToUtf8(DecodeLinkValue(value)));
  return url.password.find_first_not_of(L'*') != CWString::npos;
}

// A query item that carries a secret does not survive verbatim in the masked text. (When the
// same bytes also stand elsewhere, inside another value, that copy is not the parser's item.)
void CheckItemHidden(const CWString& link, const CWString& masked, std::wstring_view key,
                     const CWString& value, bool secret) {
  const CWString item = CWString(key) + value;
  if (!secret || link.find(item) != link.rfind(item)) return;
  for (size_t at = masked.find(item); at != CWString::npos; at = masked.find(item, at + 1)) {
    const size_t end = at + item.size();
    FUZZ_CHECK(end < masked.size() && masked[end] != L'&');
  }
}

// Masking only ever turns characters into "*"; a URL with a scheme keeps no password character
// (as ParseUrl reads it) when it is one word, without blanks or controls.
void CheckUrlMasked(const CWString& text) {
  const CWString masked = MaskUrlPassword(text);
  FUZZ_CHECK(masked.size() == text.size());
  for (size_t i = 0; i < text.size(); ++i) FUZZ_CHECK(masked[i] == text[i] || masked[i] == L'*');
  for (const wchar_t c : text) {
    if (static_cast<std::uint32_t>(c) <= 0x20u || c == 0x7F) return;
  }
  const UrlParts parts = ParseUrl(WideToUtf8(text));
  if (parts.scheme.empty() || parts.password.empty()) return;
  FUZZ_CHECK(ParseUrl(WideToUtf8(masked)).password.find_first_not_of(L'*') == CWString::npos);
}

}  // namespace

void FuzzParseUrl(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const UrlParts parts = ParseUrl(text);
  FUZZ_CHECK(parts.query.empty());
  FUZZ_CHECK(parts.path.empty() || parts.path.front() == L'/');

  const CWString wide(Utf8ViewToWide(text.data(), text.size()));
  CheckSplit(wide, L'&');
  CheckSplit(wide, L'/');
  CheckUrlMasked(wide);
  CWString host = wide;
  const int port = PortFromHostPort(host);
  FUZZ_CHECK(host == wide.substr(0, wide.find(L':')));
  if (wide.find(L':') == CWString::npos) FUZZ_CHECK(port == 0);
}

void FuzzLaunchLink(const std::uint8_t* data, std::size_t size) {
  const CWString link(Utf8ViewToWide(reinterpret_cast<const char*>(data), size));
  const LaunchUrlParams params = ParseLaunchUrl(link);
  FUZZ_CHECK(std::to_wstring(ReadDecimalInt(params.port)) == params.port);
  FUZZ_CHECK(params.param1Parts.size() <= 1);
  FUZZ_CHECK(params.param2Parts.size() <= 1);
  LaunchUrlParams copy = params;
  FUZZ_CHECK(copy == params);
  LaunchUrlParams moved;
  moved = std::move(copy);
  FUZZ_CHECK(moved == params);

  FUZZ_CHECK(MaskLinkSecrets(link, true) == link);
  const CWString masked = MaskLinkSecrets(link, false);
  CheckItemHidden(link, masked, L"protocol=", params.protocol,
                  HoldsSecretPart(params.protocolParts));
  CheckItemHidden(link, masked, L"qor_proxy=", params.clientProxy,
                  HoldsPassword(params.clientProxy));
  CheckItemHidden(link, masked, L"qorlauncher_proxy=", params.launcherProxy,
                  HoldsPassword(params.launcherProxy));
  CheckItemHidden(link, masked, L"qor_suri=", params.siteUrl, HoldsPassword(params.siteUrl));
}
