// Secret masking for the logged argument list.
#include "launcher/argument_masking.h"

#include "context/launcher_context.h"
#include "link/link_masking.h"

namespace {

// Matches whole arguments exactly and case-sensitively, so "-Password" is not treated as taking a
// secret.
bool TakesSecretValue(const CWString& option) {
  return option == L"-password" || option == L"-keyauth" || option == L"-headerauth" ||
         option == L"-proxyheaderauth";
}

// The password of every "scheme://user:password@" becomes one asterisk per character.
void MaskUrlPasswords(CWString& text) {
  // Each "://" is taken in turn, and the next search starts after it, so every URL in one argument
  // is handled.
  for (size_t schemeEnd = text.find(L"://"); schemeEnd != CWString::npos;
       schemeEnd = text.find(L"://", schemeEnd + 3)) {
    const size_t start = schemeEnd + 3;
    const size_t authorityEnd = text.find_first_of(L"/?#& \t", start);
    const size_t at = text.find(L'@', start);
    // An '@' after the first '/', '?', '#', '&' or blank lies outside the authority, so it is
    // skipped.
    if (at == CWString::npos || (authorityEnd != CWString::npos && at > authorityEnd)) continue;
    const size_t colon = text.find(L':', start);
    // "user@host" has no colon before the '@', so nothing is masked.
    if (colon == CWString::npos || colon > at) continue;
    text.replace(colon + 1, at - colon - 1, at - colon - 1, L'*');
  }
}

}  // namespace

std::vector<CWString> MaskArgumentsForLog(const LauncherContext& context,
                                          const std::vector<CWString>& arguments) {
  std::vector<CWString> shown = arguments;
  // In verbose debugging the arguments are logged unmasked.
  if (context.debugVerbose) return shown;
  for (size_t i = 0; i < shown.size(); ++i) {
    // The option is read from the unmasked list, because the previous shown entry may already have
    // been rewritten.
    if (i > 0 && TakesSecretValue(arguments[i - 1])) {
      shown[i] = CWString(kMaskedSecret);
      continue;
    }
    // Link secrets are masked first, then URL passwords in what remains.
    shown[i] = context.LinkForLog(shown[i]);
    MaskUrlPasswords(shown[i]);
  }
  return shown;
}
