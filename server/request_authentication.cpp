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
#include "server/url_origin.h"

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

// The default: the launcher token of the link's user and token part, with its login cookie.
void AppendLinkToken(const LauncherContext& context, curl_slist*& list) {
  if (!context.loginPart.empty()) {
    curl_easy_setopt(context.httpHandle, CURLOPT_COOKIE, WideToUtf8(context.loginPart).c_str());
  }
  list = Append(list, WideToUtf8(BuildAuthorizationHeader(context)));
}

// True when the command line's credentials may go to `url`: none are bound to an origin, or
// `url` lies at it. Otherwise one log line says where they were kept from.
bool CredentialsGoTo(const LauncherContext& context, const CWString& url) {
  if (!context.credentialOrigin) return true;
  const std::string origin = UrlOrigin(WideToUtf8(url));
  if (!origin.empty() && origin == *context.credentialOrigin) return true;
  Log(1, L"Credentials given for %s are not sent to %s.\n",
      UrlForLog(context, CWString(Utf8ToWide(*context.credentialOrigin))),
      UrlForLog(context, origin.empty() ? url : CWString(Utf8ToWide(origin))));
  return false;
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

void ApplyRequestAuthentication(LauncherContext& context, curl_slist*& list, const CWString& url) {
  if (!IsServerVersionSupported(context)) return;
  CURL* handle = context.httpHandle;
  const bool given = context.headerAuth || context.webLogin || context.basicAuth ||
                     context.kerberosAuth || !context.apiKey.empty();
  // Another server gets what a dashboard link would send it: the link's token and cookie.
  if (given && !CredentialsGoTo(context, url)) {
    AppendLinkToken(context, list);
  } else if (context.headerAuth) {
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
    AppendLinkToken(context, list);
  }
}

void LauncherContext::SetHeaderAuthList(CWString text) {
  StoreHeaderList(*this, std::move(text), L"Header Auth List:", headerAuthText, headerAuthTokens);
}

void LauncherContext::SetProxyHeaderAuthList(CWString text) {
  StoreHeaderList(*this, std::move(text), L"Proxy Header Auth List:", proxyHeaderAuthText,
                  proxyHeaderAuthTokens);
}
