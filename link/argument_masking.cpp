// Secret masking for the logged argument list.
#include "link/argument_masking.h"

#include "context/launcher_context.h"
#include "foundation/control_escaping.h"
#include "link/link_masking.h"
#include "server/credential_masking.h"

namespace {

bool TakesSecretValue(const CWString& option) {
  return option == L"-password" || option == L"-keyauth" || option == L"-headerauth" ||
         option == L"-proxyheaderauth";
}

// A proxy URL's password may hold blanks and "/": its value is masked as one whole URL.
bool TakesProxyUrl(const CWString& option) {
  return option == L"-launcherproxyurl" || option == L"-proxyurl";
}

}  // namespace

std::vector<CWString> MaskArgumentsForLog(const LauncherContext& context,
                                          const std::vector<CWString>& arguments) {
  std::vector<CWString> shown;
  shown.reserve(arguments.size());
  for (size_t i = 0; i < arguments.size(); ++i) {
    if (context.debugVerbose) {
      shown.push_back(EscapeControls(arguments[i]));
    } else if (i > 0 && TakesSecretValue(arguments[i - 1])) {
      shown.emplace_back(kMaskedSecret);
    } else if (i > 0 && TakesProxyUrl(arguments[i - 1])) {
      shown.push_back(EscapeControls(MaskUrlValue(arguments[i])));
    } else {
      shown.push_back(EscapeControls(MaskUrlPassword(context.LinkForLog(arguments[i]))));
    }
  }
  return shown;
}
