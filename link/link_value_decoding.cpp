// The one decoder behind every decoded launch-link value.
#include "link/link_value_decoding.h"

#include "foundation/base64.h"

namespace {

// The text between the first "{" and the next "}"; "" when either is missing.
CWString BetweenBraces(const CWString& text) {
  const size_t open = text.find(L'{');
  if (open == CWString::npos) return CWString();
  const size_t close = text.find(L'}', open + 1);
  if (close == CWString::npos) return CWString();
  return text.substr(open + 1, close - open - 1);
}

}  // namespace

CWString DecodeLinkValue(const CWString& value) {
  CWString text = value;
  text.Replace(L"%7B", L"{");
  text.Replace(L"%7D", L"}");
  if (text.starts_with(L"enc")) return CWString(Base64Decode(BetweenBraces(text)));
  if (text.find(L'{') != CWString::npos) return BetweenBraces(text);
  return text;
}

CWString ApplyProxyWords(const CWString& decoded) {
  if (decoded.CompareNoCase(L"none") == 0) return L"direct://";
  if (decoded.empty()) return L"system://";
  return decoded;
}
