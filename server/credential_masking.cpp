// Masking of proxy credentials and header tokens for the log.
#include "server/credential_masking.h"

#include "context/launcher_context.h"
#include "foundation/url_splitting.h"

namespace {

CWString MaskPair(const CWString& text) {
  const size_t colon = text.find(L':');
  if (colon == CWString::npos) return text;
  size_t end = text.rfind(L'@');
  if (end == CWString::npos || end < colon) end = text.size();
  CWString result = text;
  for (size_t i = colon + 1; i < end; ++i) result[i] = L'*';
  return result;
}

}  // namespace

int ReplaceUrlPassword(CWString& text, const CWString& user, const CWString& password) {
  const CWString credentials = user + L":" + password;
  const CWString masked = user + L":" + CWString(password.size(), L'*');
  return text.Replace(credentials.c_str(), masked.c_str());
}

CWString MaskUrlPassword(const CWString& text) {
  if (text.find(L'@') == CWString::npos) return text;
  const UrlParts url = ParseUrl(WideToUtf8(text));
  if (url.password.empty()) return text;
  CWString masked = text;
  ReplaceUrlPassword(masked, url.user, url.password);
  return masked;
}

CWString MaskCredentials(const LauncherContext& context, const CWString& text, bool urlForm) {
  if (context.debugVerbose) return text;
  return urlForm ? MaskUrlPassword(text) : MaskPair(text);
}

CAString MaskHeaderToken(std::string_view line) {
  constexpr std::string_view kMasked = "********************";
  const size_t colon = line.find(':');
  if (colon == std::string_view::npos) return CAString(kMasked);
  CAString shown(line.substr(0, colon + 1));
  shown.push_back(' ');
  shown.append(kMasked);
  return shown;
}
