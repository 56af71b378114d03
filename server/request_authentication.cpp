// The credentials the command line gives for requests, and the authentication step of each
// request.
#include "server/request_authentication.h"

#include <string>
#include <utility>
#include <vector>

#include "context/launcher_context.h"
#include "context/server_version.h"
#include "foundation/bracket_list.h"
#include "foundation/control_escaping.h"
#include "foundation/log_write.h"
#include "foundation/sha1.h"
#include "server/credential_masking.h"
#include "server/token_body.h"

namespace {

// Stores the list's text and its items, logging each item, its token masked unless
// debugVerbose: a header line carries a secret.
void StoreHeaderList(const LauncherContext& context, CWString text, const wchar_t* title,
                     CWString& storedText, std::vector<CAString>& tokens) {
  storedText = std::move(text);
  tokens.clear();
  Log(1, L"%s\n", title);
  for (const std::string& item : SplitBracketList(WideToUtf8(storedText))) {
    Log(1, L"%s\n",
        EscapeControls(CWString(context.debugVerbose ? CAString(item) : MaskHeaderToken(item))));
    tokens.emplace_back(item);
  }
}

constexpr const wchar_t* kKeyMask = L"********************";

// Moves the API key on through its list, the next key being the list's last; the key itself
// reaches the log only under debugVerbose.
void RotateApiKey(LauncherContext& context) {
  std::vector<CWString>& keys = context.apiKeyList;
  if (keys.size() >= 2) {
    context.apiKey = keys.back();
    keys.pop_back();
    if (context.debugVerbose) {
      Log(10, L"Switching to next Token - %s\n", context.apiKey);
    } else {
      Log(1, L"Switching to next Token - %s.\n", kKeyMask);
    }
  } else if (keys.size() == 1) {
    context.apiKey = keys.back();
    if (context.debugVerbose) {
      Log(10, L"Reached last Token provided - %s.\n", context.apiKey);
    } else {
      Log(1, L"Reached last Token provided - %s.\n", kKeyMask);
    }
  }
}

curl_slist* Append(curl_slist* list, const std::string& line) {
  curl_slist* appended = curl_slist_append(list, line.c_str());
  return appended != nullptr ? appended : list;
}

}  // namespace

CWString BuildAuthorizationHeader(const LauncherContext& context) {
  CWString header;
  header.Format(L"Authorization: QOR %s/%s", Sha1HexOfText(MakeTokenBody(context.userName)),
                context.tokenPart);
  return header;
}

CAString GetBasicCredentials(const LauncherContext& context) {
  CWString pair;
  pair.Format(L"%s:%s", context.userName, context.password);
  return CAString(pair);
}

void ApplyRequestAuthentication(LauncherContext& context, curl_slist*& list) {
  if (!IsServerVersionSupported(context)) return;
  CURL* handle = context.httpHandle;
  if (context.headerAuth) {
    for (const CAString& line : context.headerAuthTokens) list = Append(list, line);
  } else if (context.webLogin) {
    Log(1, L"%s",
        L"WebLogin for authentication is set but we do not have proper loginContext to "
        L"continue.");
  } else if (context.basicAuth) {
    curl_easy_setopt(handle, CURLOPT_USERPWD, GetBasicCredentials(context).c_str());
  } else if (context.kerberosAuth) {
    const unsigned long methods =
        context.noInitialAuth ? (CURLAUTH_NEGOTIATE | CURLAUTH_ONLY) : CURLAUTH_NEGOTIATE;
    curl_easy_setopt(handle, CURLOPT_HTTPAUTH, methods);
    curl_easy_setopt(handle, CURLOPT_SASL_IR, 1L);
    // An empty user and password: the ticket cache's credentials are used.
    curl_easy_setopt(handle, CURLOPT_USERPWD, ":");
    curl_easy_setopt(handle, CURLOPT_RANGE, static_cast<char*>(nullptr));
    curl_easy_setopt(handle, CURLOPT_GSSAPI_DELEGATION,
                     static_cast<long>(CURLGSSAPI_DELEGATION_POLICY_FLAG));
  } else if (!context.apiKey.empty()) {
    RotateApiKey(context);
    list = Append(list, "Content-Type: application/x-www-form-urlencoded");
    list = Append(list, "Authorization: QOR " + WideToUtf8(context.apiKey));
  } else {
    if (!context.loginPart.empty()) {
      curl_easy_setopt(handle, CURLOPT_COOKIE, WideToUtf8(context.loginPart).c_str());
    }
    list = Append(list, WideToUtf8(BuildAuthorizationHeader(context)));
  }
}

void LauncherContext::SetHeaderAuthList(CWString text) {
  StoreHeaderList(*this, std::move(text), L"Header Auth List:", headerAuthText, headerAuthTokens);
}

void LauncherContext::SetProxyHeaderAuthList(CWString text) {
  StoreHeaderList(*this, std::move(text), L"Proxy Header Auth List:", proxyHeaderAuthText,
                  proxyHeaderAuthTokens);
}
