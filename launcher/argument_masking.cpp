// Secret masking for the logged argument list.
#include "launcher/argument_masking.h"

#include "context/launcher_context.h"
#include "link/link_masking.h"

namespace {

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

}  // namespace

std::vector<CWString> MaskArgumentsForLog(const LauncherContext& context,
                                          const std::vector<CWString>& arguments) {
  std::vector<CWString> shown = arguments;
  if (context.debugVerbose) return shown;
  for (size_t i = 0; i < shown.size(); ++i) {
    if (i > 0 && TakesSecretValue(arguments[i - 1])) {
      shown[i] = CWString(kMaskedSecret);
      continue;
    }
    shown[i] = context.LinkForLog(shown[i]);
    MaskUrlPasswords(shown[i]);
  }
  return shown;
}
