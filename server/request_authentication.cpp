// The credentials the command line gives for requests, and the authentication step of each
// request (a seam until request authentication lands).
#include "server/request_authentication.h"

#include <string>
#include <utility>
#include <vector>

#include "context/launcher_context.h"
#include "foundation/bracket_list.h"
#include "foundation/log_write.h"
#include "server/credential_masking.h"

namespace {

// Stores the list's text and its items, logging each item, its token masked unless
// debugVerbose: a header line carries a secret.
void StoreHeaderList(const LauncherContext& context, CWString text, const wchar_t* title,
                     CWString& storedText, std::vector<CAString>& tokens) {
  storedText = std::move(text);
  tokens.clear();
  Log(1, L"%s\n", title);
  for (const std::string& item : SplitBracketList(WideToUtf8(storedText))) {
    Log(1, L"%s\n", CWString(context.debugVerbose ? CAString(item) : MaskHeaderToken(item)));
    tokens.emplace_back(item);
  }
}

}  // namespace

void LauncherContext::SetHeaderAuthList(CWString text) {
  StoreHeaderList(*this, std::move(text), L"Header Auth List:", headerAuthText, headerAuthTokens);
}

void LauncherContext::SetProxyHeaderAuthList(CWString text) {
  StoreHeaderList(*this, std::move(text), L"Proxy Header Auth List:", proxyHeaderAuthText,
                  proxyHeaderAuthTokens);
}

void ApplyRequestAuthentication(LauncherContext&, curl_slist*&) {}
