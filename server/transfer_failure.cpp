// One failure text for every transfer: our own bounds first, then who could not be reached or
// refused, which bound ended a slow transfer, and the library's own detail.
#include "server/transfer_failure.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "context/launcher_context.h"
#include "foundation/control_escaping.h"
#include "server/credential_masking.h"
#include "server/url_origin.h"

namespace {

bool HoldsControlBytes(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F;
  });
}

std::string EffectiveUrl(CURL* handle) {
  const char* url = nullptr;
  if (handle != nullptr) curl_easy_getinfo(handle, CURLINFO_EFFECTIVE_URL, &url);
  return url != nullptr ? std::string(url) : std::string();
}

long Info(CURL* handle, CURLINFO what) {
  long value = 0;
  if (handle != nullptr) curl_easy_getinfo(handle, what, &value);
  return value;
}

curl_off_t Microseconds(CURL* handle, CURLINFO what) {
  curl_off_t value = 0;
  if (handle != nullptr) curl_easy_getinfo(handle, what, &value);
  return value;
}

bool UsesProxy(const LauncherContext& context) { return !context.proxyHost.empty(); }

// "the proxy HOST:PORT" or "the server ORIGIN", never credentials: a proxy value the library
// could not take apart stands whole as its host, so it is masked as a whole.
CWString Party(const LauncherContext& context, bool proxy) {
  CWString text;
  if (proxy) {
    const CWString named(Utf8ToWide(context.proxyHost));
    const CWString host = context.debugVerbose ? named : MaskUrlPassword(named);
    const bool bracket = host.find(L':') != CWString::npos;
    text.Format(bracket ? L"proxy [%s]" : L"proxy %s", EscapeControls(host));
    if (!context.proxyPort.empty()) text.append(L":").append(EscapeControls(context.proxyPort));
    return text;
  }
  const std::string origin = UrlOrigin(EffectiveUrl(context.httpHandle));
  return text.Format(L"server %s",
                     origin.empty() ? CWString(L"named") : CWString(Utf8ToWide(origin)));
}

// A 401 the proxy itself answered to a plain request (tinyproxy does so rather than 407): a
// proxy names itself in a Via line of every reply it forwards, never in its own.
bool IsProxysOwnReply(const LauncherContext& context) {
  const int type = context.proxyType;
  if (!UsesProxy(context) ||
      (type != CURLPROXY_HTTP && type != CURLPROXY_HTTP_1_0 && type != CURLPROXY_HTTPS)) {
    return false;
  }
  // The library writes the scheme in lower case; an https request goes through a tunnel.
  if (!EffectiveUrl(context.httpHandle).starts_with("http://")) return false;
  curl_header* via = nullptr;
  return curl_easy_header(context.httpHandle, "Via", 0, CURLH_HEADER, -1, &via) != CURLHE_OK;
}

bool HasProxyCredentials(const LauncherContext& context) {
  return context.HasProxyCredentials() || !context.proxyHeaderAuthTokens.empty();
}

// The proxy's refusal of a completed transfer; empty when the status is the server's.
CWString ProxyRefusal(const LauncherContext& context) {
  const long status = Info(context.httpHandle, CURLINFO_HTTP_CONNECTCODE) == 407
                          ? 407
                          : Info(context.httpHandle, CURLINFO_RESPONSE_CODE);
  if (status == 407) {
    return HasProxyCredentials(context)
               ? L"The proxy refused the credentials (HTTP status 407)."
               : L"The proxy asks for credentials (HTTP status 407); none were given.";
  }
  if (status == 401 && IsProxysOwnReply(context)) {
    return HasProxyCredentials(context)
               ? L"The proxy refused the credentials (HTTP status 401)."
               : L"The proxy asks for credentials (HTTP status 401); none were given.";
  }
  return {};
}

// What ended a transfer before it was done, when we ended it ourselves; empty otherwise.
CWString OwnCause(const LauncherContext& context, int result) {
  CWString cause;
  if (context.proxyPromptCancelled) {
    return L"The proxy asks for credentials (HTTP status 407); none were given.";
  }
  if (context.reply.refusedAbove != 0) {
    return cause.Format(L"The server's reply is larger than %llu bytes; not read.",
                        static_cast<unsigned long long>(context.reply.refusedAbove));
  }
  if (context.refusedRedirect) {
    const RefusedRedirect& refused = *context.refusedRedirect;
    const CWString target = UrlForLog(context, CWString(Utf8ToWide(refused.target)));
    // A Location the library cannot read is not resolved against the request's URL: its origin
    // is unknown, and saying it leaves the request's would name the wrong cause.
    if (HoldsControlBytes(refused.target)) {
      return cause.Format(L"Redirect to %s refused: its address holds control characters.", target);
    }
    if (UrlOrigin(refused.target).empty()) {
      return cause.Format(L"Redirect to %s refused: it is not an address the library can read.",
                          target);
    }
    return cause.Format(L"Redirect to %s refused: it leaves %s.", target,
                        UrlForLog(context, CWString(Utf8ToWide(refused.origin))));
  }
  // The library refuses a reply's header line past its bound as if memory had run out; a status
  // already read tells the reply had begun.
  if (result == CURLE_OUT_OF_MEMORY && Info(context.httpHandle, CURLINFO_RESPONSE_CODE) != 0) {
    return cause.Format(L"A header line of the server's reply is longer than %d bytes; not read.",
                        CURL_MAX_HTTP_HEADER);
  }
  return cause;
}

bool IsTlsFailure(int result) {
  switch (result) {
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CLIENTCERT:
      return true;
    default:
      return false;
  }
}

// Which time bound ended a transfer that timed out.
CWString TimeBound(const LauncherContext& context) {
  const TransferBounds& bounds = context.transferBounds;
  CWString text;
  if (Microseconds(context.httpHandle, CURLINFO_CONNECT_TIME_T) == 0) {
    return text.Format(L"The %s could not be reached within %ld seconds",
                       Party(context, UsesProxy(context)), bounds.connectS);
  }
  constexpr curl_off_t kSlack = 500000;  // the library's timers fire a little late, never early
  if (bounds.deadlineS > 0 && Microseconds(context.httpHandle, CURLINFO_TOTAL_TIME_T) + kSlack >=
                                  static_cast<curl_off_t>(bounds.deadlineS) * 1000000) {
    return text.Format(L"The transfer passed its deadline of %ld seconds", bounds.deadlineS);
  }
  return text.Format(L"The transfer stayed below %ld bytes a second for %ld seconds",
                     bounds.floorBytesPerS, bounds.floorS);
}

// Who could not be reached or refused, or which bound ended it; empty when the code tells
// neither.
CWString Circumstance(const LauncherContext& context, int result) {
  CWString text;
  const bool proxy = UsesProxy(context);
  switch (result) {
    case CURLE_COULDNT_RESOLVE_PROXY:
      return text.Format(L"The %s could not be found", Party(context, true));
    case CURLE_COULDNT_RESOLVE_HOST:
      return text.Format(L"The %s could not be found", Party(context, false));
    case CURLE_COULDNT_CONNECT:
      return text.Format(L"The %s could not be reached", Party(context, proxy));
    case CURLE_OPERATION_TIMEDOUT:
      return TimeBound(context);
    case CURLE_PROXY:
      return text.Format(L"The %s refused the connection", Party(context, true));
    default:
      break;
  }
  const long connectCode = Info(context.httpHandle, CURLINFO_HTTP_CONNECTCODE);
  if (IsTlsFailure(result)) {
    // Through a TLS proxy, the proxy's own handshake comes before any tunnel is answered.
    const bool proxysOwn = proxy && context.proxyType == CURLPROXY_HTTPS && connectCode != 200;
    return text.Format(L"The TLS connection to the %s failed", Party(context, proxysOwn));
  }
  if (proxy && connectCode != 0 && connectCode != 200) {
    return text.Format(L"The %s refused the tunnel to the server (HTTP status %ld)",
                       Party(context, true), connectCode);
  }
  return text;
}

// The library's own words: its error buffer, else its text for the code; no final stop.
CWString LibraryDetail(const LauncherContext& context, int result) {
  std::string detail = context.errorBuffer[0] != '\0'
                           ? std::string(context.errorBuffer,
                                         strnlen(context.errorBuffer, sizeof(context.errorBuffer)))
                           : std::string(curl_easy_strerror(static_cast<CURLcode>(result)));
  while (!detail.empty() && (detail.back() == '.' || detail.back() == '\n' ||
                             detail.back() == '\r' || detail.back() == ' ')) {
    detail.pop_back();
  }
  // The library quotes what it could not use, a proxy URL with its credentials included.
  const CWString said = EscapeControls(CWString(Utf8ToWide(detail)));
  return context.debugVerbose ? said : MaskUrlPassword(said);
}

}  // namespace

CWString TransferFailureText(const LauncherContext& context, int result) {
  if (result == CURLE_OK) return ProxyRefusal(context);
  if (CWString own = OwnCause(context, result); !own.empty()) return own;
  CWString text;
  const CWString circumstance = Circumstance(context, result);
  if (!circumstance.empty()) text.append(circumstance).append(L": ");
  CWString tail;
  return text.append(tail.Format(L"%s. (%d).", LibraryDetail(context, result), result));
}

CWString TransferFailureLine(const LauncherContext& context, int result) {
  CWString text = TransferFailureText(context, result);
  if (!text.empty()) text.append(L"\n");
  return text;
}
