// Secret masking for the logged argument list.
#include "launcher/argument_masking.h"

#include <string_view>

namespace {

const CWString kMask(20, L'*');

bool TakesSecretValue(const CWString& option) {
  return option == L"-password" || option == L"-keyauth" || option == L"-headerauth" ||
         option == L"-proxyheaderauth";
}

// The password of every "scheme://user:password@" becomes one asterisk per character.
void MaskUrlPasswords(CWString& text) {
  for (size_t scheme_end = text.find(L"://"); scheme_end != CWString::npos;
       scheme_end = text.find(L"://", scheme_end + 3)) {
    const size_t start = scheme_end + 3;
    const size_t authority_end = text.find_first_of(L"/?#& \t", start);
    const size_t at = text.find(L'@', start);
    if (at == CWString::npos || (authority_end != CWString::npos && at > authority_end)) continue;
    const size_t colon = text.find(L':', start);
    if (colon == CWString::npos || colon > at) continue;
    text.replace(colon + 1, at - colon - 1, at - colon - 1, L'*');
  }
}

// In each query item that begins with "protocol=", the token and login parts are masked.
void MaskProtocolParts(CWString& text) {
  static constexpr std::wstring_view kKey = L"protocol=";
  size_t item = text.find(L'?');
  while (item != CWString::npos) {
    const size_t start = item + 1;
    size_t end = text.find(L'&', start);
    if (end == CWString::npos) end = text.size();
    if (std::wstring_view(text).substr(start, kKey.size()) == kKey) {
      CWString rebuilt;
      size_t part_start = start + kKey.size();
      for (int index = 0;; ++index) {
        size_t part_end = text.find(L'/', part_start);
        if (part_end == CWString::npos || part_end > end) part_end = end;
        const bool secret = (index == 2 || index == 3) && part_end > part_start;
        if (index > 0) rebuilt.push_back(L'/');
        if (secret) {
          rebuilt.append(kMask);
        } else {
          rebuilt.append(text, part_start, part_end - part_start);
        }
        if (part_end == end) break;
        part_start = part_end + 1;
      }
      const size_t value_start = start + kKey.size();
      text.replace(value_start, end - value_start, rebuilt);
      end = value_start + rebuilt.size();
    }
    item = end < text.size() ? end : CWString::npos;
  }
}

}  // namespace

std::vector<CWString> MaskArgumentsForLog(const std::vector<CWString>& arguments,
                                          bool debugVerbose) {
  std::vector<CWString> shown = arguments;
  if (debugVerbose) return shown;
  for (size_t i = 0; i < shown.size(); ++i) {
    if (i > 0 && TakesSecretValue(arguments[i - 1])) {
      shown[i] = kMask;
      continue;
    }
    MaskUrlPasswords(shown[i]);
    MaskProtocolParts(shown[i]);
  }
  return shown;
}
