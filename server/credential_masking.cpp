// Masking of proxy credentials for the log.
#include "server/credential_masking.h"

#include "launcher/launcher_context.h"
#include "launcher/link_masking.h"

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

CWString MaskCredentials(const LauncherContext& context, const CWString& text, bool urlForm) {
  if (context.debugVerbose) return text;
  return urlForm ? MaskUrlPassword(text) : MaskPair(text);
}
