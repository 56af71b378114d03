// Construction, folder choice and end-of-run clean-up of the launcher context.
#include "context/launcher_context.h"

#include <curl/curl.h>

#include <utility>

LauncherContext::LauncherContext() : stderrFile(stderr) {
  minimumServerVersion.Parse(L"12.0.2");
  legacyServerVersion.Parse(L"12.0.3.6798");
}

bool LauncherContext::IsSecureLaunch() const {
  return secureLaunchUrl || secureLaunchMode == SECURE_LAUNCH_DEFAULT_SECURE ||
         secureLaunchMode == SECURE_LAUNCH_FORCED;
}

CWString LauncherContext::GetStorageFolder() const {
  return IsSecureLaunch() ? installDir : binaryStorageFolder;
}

// Clearing httpInitialised after curl_global_cleanup makes a second call skip the clean-up. The
// echo flag is only reset here, not acted on.
void LauncherContext::EndRun() {
  if (httpInitialised) {
    curl_global_cleanup();
    httpInitialised = false;
  }
  consoleEchoOff = false;
}

bool LauncherContext::HasProxyCredentials() const {
  return !proxyUser.empty() || !proxyPassword.empty();
}

// The user converts through the CAString constructor and the password through WideToUtf8. For
// example, user "ann" with password "pw" gives "ann:pw", and two empty fields give ":".
CAString LauncherContext::GetProxyCredentials() const {
  CAString credentials(proxyUser);
  credentials += ':';
  credentials += WideToUtf8(proxyPassword);
  return credentials;
}

#if defined(QOR_TEST_HOOKS)
namespace {
LauncherContext* replacementContext = nullptr;
}  // namespace

// std::exchange hands back the previous replacement, so a test can restore it afterwards. Passing
// nullptr returns calls to the process-wide context.
LauncherContext* SwapLauncherContext(LauncherContext* replacement) {
  return std::exchange(replacementContext, replacement);
}
#endif

LauncherContext& GetLauncherContext() {
#if defined(QOR_TEST_HOOKS)
  // The replacement is checked before the static, so a swap in tests never creates the
  // process-wide context.
  if (replacementContext != nullptr) return *replacementContext;
#endif
  // Deliberately leaked: the context lives until the process ends, past static destructors.
  static LauncherContext* const context = new LauncherContext();
  return *context;
}

void LauncherContext::SetUserName(CWString text) { userName = std::move(text); }

void LauncherContext::SetPassword(CWString text) { password = std::move(text); }

void LauncherContext::SetApiKey(CWString text) {
  apiKeyList.clear();
  apiKey = std::move(text);
  // apiKeyList was cleared above, so a key without a comma leaves it empty while apiKey holds the
  // text.
  if (apiKey.find(L',') == CWString::npos) return;
  // The list is used from its end, so the first key given goes last.
  const std::vector<CWString> keys = apiKey.Split(L",");
  // For example, "a,,b" splits into "a", "" and "b". Walking backwards and dropping the empty item
  // stores "b" then "a", so "a" is taken first.
  for (auto key = keys.rbegin(); key != keys.rend(); ++key) {
    if (!key->empty()) apiKeyList.push_back(*key);
  }
}
