// Masking of proxy credentials for the log.
#include "server/credential_masking.h"

#include "launcher/launcher_context.h"
#include "launcher/url_splitting.h"

namespace {

CWString MaskUrl(const CWString& text) {
  if (text.Find(L'@') < 0) return text;
  const UrlParts parts = ParseUrl(CAString(text));
  if (parts.password.empty()) return text;
  const CWString shown = parts.user + L":" + parts.password;
  const CWString masked = parts.user + L":" + CWString(parts.password.size(), L'*');
  CWString result = text;
  result.Replace(shown.c_str(), masked.c_str());
  return result;
}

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

CWString MaskCredentials(const LauncherContext& context, const CWString& text, bool urlForm) {
  if (context.debugVerbose) return text;
  return urlForm ? MaskUrl(text) : MaskPair(text);
}
