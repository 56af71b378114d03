// Masking of link secrets.
#include "link/link_masking.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "foundation/url_splitting.h"
#include "link/launch_link_parse.h"
#include "link/link_value_decoding.h"
#include "server/credential_masking.h"

namespace {

constexpr std::wstring_view kProtocolKey = L"protocol=";
constexpr std::wstring_view kSecretKeys[] = {kProtocolKey, L"qor_proxy=", L"qorlauncher_proxy=",
                                             L"qor_suri="};

CWString MaskProtocolValue(const CWString& value) {
  // Every "/" counts, a final one too: more parts only ever hide more.
  const std::vector<CWString> parts = value.Split(L"/");
  const size_t count = parts.size();
  CWString masked;
  for (size_t index = 0; index < count; ++index) {
    const CWString& part = parts[index];
    if (index > 0) masked.push_back(L'/');
    const bool kept = index < 2 || (index == 4 && count == 5) || part.empty();
    masked.append(kept ? std::wstring_view(part) : kMaskedLinkPart);
  }
  return masked;
}

// The first secret key at or after `from`: its position and length (npos when none).
std::pair<size_t, size_t> FindSecretKey(const CWString& text, size_t from) {
  std::pair<size_t, size_t> found{CWString::npos, 0};
  for (std::wstring_view key : kSecretKeys) {
    const size_t at = text.find(key, from);
    if (at < found.first) found = {at, key.size()};
  }
  return found;
}

// The value text[valueStart, valueEnd) after the key that ends at `valueStart`, masked.
CWString MaskValue(const CWString& text, size_t valueStart, size_t valueEnd) {
  const CWString value = text.substr(valueStart, valueEnd - valueStart);
  const bool protocol =
      valueStart >= kProtocolKey.size() &&
      text.compare(valueStart - kProtocolKey.size(), kProtocolKey.size(), kProtocolKey) == 0;
  return protocol ? MaskProtocolValue(value) : MaskLinkUrlValue(value);
}

// Each occurrence of a key starts a value that runs to the next "&" or the end.
CWString MaskEveryOccurrence(const CWString& text) {
  CWString masked;
  size_t position = 0;
  for (;;) {
    const auto [keyAt, keyLength] = FindSecretKey(text, position);
    if (keyAt == CWString::npos) break;
    const size_t valueStart = keyAt + keyLength;
    const size_t valueEnd = std::min(text.find(L'&', valueStart), text.size());
    masked.append(text, position, valueStart - position);
    masked.append(MaskValue(text, valueStart, valueEnd));
    position = valueEnd;
  }
  masked.append(text, position);
  return masked;
}

}  // namespace

CWString MaskLinkSecrets(const CWString& text, bool debugVerbose) {
  if (debugVerbose) return text;
  // The query items as the link parser reads them first, so that no value found earlier in
  // the text can carry a query item's secret past the occurrence rule; then every occurrence.
  const size_t queryStart = LinkQueryStart(text);
  CWString itemsMasked = text.substr(0, queryStart);
  size_t itemStart = queryStart;
  for (;;) {
    const size_t itemEnd = std::min(text.find(L'&', itemStart), text.size());
    const CWString item = text.substr(itemStart, itemEnd - itemStart);
    const auto [keyAt, keyLength] = FindSecretKey(item, 0);
    if (keyAt == 0) {
      itemsMasked.append(item, 0, keyLength).append(MaskValue(item, keyLength, item.size()));
    } else {
      itemsMasked.append(item);
    }
    if (itemEnd == text.size()) break;
    itemsMasked.push_back(L'&');
    itemStart = itemEnd + 1;
  }
  return MaskEveryOccurrence(itemsMasked);
}

CWString MaskLinkUrlValue(const CWString& value) {
  const UrlParts url = ParseUrl(WideToUtf8(DecodeLinkValue(value)));
  if (url.password.empty()) {
    // A URL spelled with "%XX" escapes hides its password from the parser, not from a reader:
    // such a value goes as a whole.
    return MaskUrlPassword(value) == value ? value : CWString(kMaskedLinkPart);
  }
  if (value.starts_with(L"enc")) return CWString(L"enc{") + CWString(kMaskedLinkPart) + L"}";
  CWString masked = value;
  // A password written with escapes in the link cannot be found as decoded: hide it all.
  if (ReplaceUrlPassword(masked, url.user, url.password) == 0) return CWString(kMaskedLinkPart);
  return masked;
}
