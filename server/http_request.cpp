// REST requests on the context's one HTTP handle: set-up, common options, the 407 retry and the
// auto-registration check, transfer results and the reply buffer.
#include "server/http_request.h"

#include <openssl/ssl.h>

#include <algorithm>
#include <cstring>
#include <locale>
#include <new>
#include <optional>
#include <string>
#include <utility>

#include "context/launcher_context.h"
#include "foundation/control_escaping.h"
#include "foundation/decimal_int.h"
#include "foundation/log_write.h"
#include "platform/test_hooks.h"
#include "server/cjson_handles.h"
#include "server/credential_masking.h"
#include "server/http_trace.h"
#include "server/json_code_message.h"
#include "server/launcher_proxy.h"
#include "server/request_authentication.h"
#include "server/transfer_failure.h"
#include "server/url_origin.h"
#include "ui/console_prompts.h"
#include "ui/credentials_dialog.h"

namespace {

constexpr size_t kFirstReplyBlock = 8192;
constexpr size_t kReplyGrowthStep = 4096;
static_assert(kReplyCeiling % kReplyGrowthStep == 0);
constexpr long kConnectTimeoutS = 30;
constexpr long kLowSpeedTimeS = 60;
// A transfer must average this over the low-speed time: a server that drips a few bytes a
// second cannot keep it alive.
constexpr long kLowSpeedBytesPerS = 1024;
constexpr long kReplyDeadlineS = 300;

// Tests shorten a time to the hook's seconds; 0 when unset or not a positive number.
long ShortenedTimeoutS(const wchar_t* hookName) {
  const std::optional<std::wstring> hook = platform::TestHook(hookName);
  return hook ? std::max(0L, static_cast<long>(ReadDecimalInt(*hook))) : 0;
}

// A 403 reply that says the profile may not be reached needs no registration.
bool IsProfileAccessDenied(const HttpReplyBuffer& reply) {
  JsonPtr json(cJSON_ParseWithLength(reply.data.get(), reply.length));
  if (!json) return false;
  CWString message;
  return ReadJsonCodeMessage(json.get(), message) == 1 &&
         message.CompareNoCase(L"ProfileAccessDenied") == 0;
}

const wchar_t* OrEmptyMark(const CWString& text) {
  return text.empty() ? L"<empty>" : text.c_str();
}

constexpr int kMostRedirects = 10;

std::string TransferInfo(CURL* handle, CURLINFO what) {
  char* text = nullptr;
  curl_easy_getinfo(handle, what, &text);
  return text != nullptr ? std::string(text) : std::string();
}

bool IsWebOrigin(const std::string& origin) {
  return origin.starts_with("http://") || origin.starts_with("https://");
}

// One transfer, and with `follow` the redirects that stay within its origin: credentials, header
// lines and cookies must never reach a server the user did not name, nor go out in clear after
// https. The one move allowed out of the origin is the host's own upgrade from http to https
// (default ports): the user named that host, and the transport only gets stronger. A reply
// past its bound ends it as too large; each refusal's cause goes to the log.
int PerformOnce(LauncherContext& context, bool follow) {
  CURL* handle = context.httpHandle;
  for (int redirects = 0;; ++redirects) {
    const int result = curl_easy_perform(handle);
    if (result == CURLE_WRITE_ERROR && context.reply.refusedAbove != 0) {
      Log(1, L"%s", TransferFailureLine(context, CURLE_FILESIZE_EXCEEDED));
      return CURLE_FILESIZE_EXCEEDED;
    }
    if (result != CURLE_OK || !follow) return result;
    const std::string target = TransferInfo(handle, CURLINFO_REDIRECT_URL);
    if (target.empty()) return result;
    const std::string origin = UrlOrigin(TransferInfo(handle, CURLINFO_EFFECTIVE_URL));
    const std::string targetOrigin = UrlOrigin(target);
    const bool upgrade = IsTransportUpgrade(origin, targetOrigin);
    if (!upgrade && (origin.empty() || targetOrigin != origin)) {
      context.refusedRedirect = RefusedRedirect{target, origin};
      Log(1, L"%s", TransferFailureLine(context, CURLE_TOO_MANY_REDIRECTS));
      return IsWebOrigin(targetOrigin) ? CURLE_TOO_MANY_REDIRECTS : CURLE_UNSUPPORTED_PROTOCOL;
    }
    if (redirects == kMostRedirects) return CURLE_TOO_MANY_REDIRECTS;
    if (upgrade) {
      Log(1, L"Redirect to %s followed: the same host, moved from http to https.\n",
          UrlForLog(context, CWString(Utf8ToWide(target))));
    }
    long status = 0;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    // As browsers and the library do: a 303, and a 301 or 302 after a POST, go on as a GET. The
    // host's own move to https is the same request, sent again more safely: it keeps its method
    // and body.
    if (!upgrade && (status == 303 ||
                     ((status == 301 || status == 302) && context.requestMethod == HTTP_POST))) {
      curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, nullptr);
      curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L);
      context.requestMethod = HTTP_GET;
    }
    curl_easy_setopt(handle, CURLOPT_URL, target.c_str());
    context.ResetTransferBuffers();
  }
}

}  // namespace

int AskForProxyCredentials(LauncherContext& context) {
  Log(1, L"%s\n",
      L"HTTP 407 - proxy in use and authentication required but no Basic Authentication "
      L"provided.");
  const int prompted = context.commandLineMode ? PromptProxyCredentials(context)
                                               : ShowCredentialsDialog(context.instance, true);
  context.proxyPromptCancelled = prompted == 2;
  return prompted;
}

bool IsProxyAuthenticationFailure(const char* errorText) {
  std::string text = (errorText == nullptr || errorText[0] == '\0')
                         ? std::string("Failure when receiving data from the peer")
                         : std::string(errorText);
  const std::locale& classic = std::locale::classic();
  for (char& c : text) c = std::tolower(c, classic);
  return text.find("http code 407 from proxy") != std::string::npos ||
         text.find("407 proxy authorization required") != std::string::npos;
}

long ReplyDeadlineS() {
  const long shortened = ShortenedTimeoutS(L"REPLY_DEADLINE_S");
  return shortened > 0 ? shortened : kReplyDeadlineS;
}

bool RefuseReplyAbove(HttpReplyBuffer& reply, size_t n, size_t bound) {
  if (reply.length <= bound && n <= bound - reply.length) return false;
  reply.refusedAbove = bound;
  return true;
}

size_t ReplyWriteCallback(char* bytes, size_t size, size_t count, void*) {
  HttpReplyBuffer& reply = GetLauncherContext().reply;
  const size_t n = size * count;
  if (n == 0 || RefuseReplyAbove(reply, n, kReplyCeiling)) return 0;
  const size_t room = reply.capacity - reply.length;
  if (room < n) {
    // Doubling keeps the copies linear in the reply's size; the ceiling bounds the block.
    const size_t wanted = std::max(reply.length + n, reply.capacity * 2);
    const size_t capacity = std::min(
        (wanted + kReplyGrowthStep - 1) / kReplyGrowthStep * kReplyGrowthStep, kReplyCeiling);
    // Zero-filled, one byte more than the capacity so the reply always ends with a zero.
    std::unique_ptr<char[]> block(new (std::nothrow) char[capacity + 1]());
    if (!block) return 0;
    std::copy_n(reply.data.get(), reply.length, block.get());
    reply.data = std::move(block);
    reply.capacity = capacity;
  }
  std::memcpy(reply.data.get() + reply.length, bytes, n);
  reply.length += n;
  return n;
}

size_t RequestReadCallback(char* buffer, size_t size, size_t count, void*) {
  HttpRequestBody& body = GetLauncherContext().requestBody;
  if (body.position == body.size) return 0;
  const size_t n = std::min(body.size - body.position, size * count);
  std::memcpy(buffer, body.data + body.position, n);
  body.position += n;
  return n;
}

CURLcode SslCtxCallback(CURL*, void* tlsContext, void*) {
  const uint64_t options = SSL_CTX_set_options(static_cast<SSL_CTX*>(tlsContext),
                                               SSL_OP_ALLOW_UNSAFE_LEGACY_RENEGOTIATION);
  return (options & SSL_OP_ALLOW_UNSAFE_LEGACY_RENEGOTIATION) != 0 ? CURLE_OK
                                                                   : CURLE_ABORTED_BY_CALLBACK;
}

void LauncherContext::ResetTransferBuffers() {
  if (reply.data) std::fill_n(reply.data.get(), reply.capacity + 1, '\0');
  reply.length = 0;
  reply.refusedAbove = 0;
  refusedRedirect.reset();
  proxyPromptCancelled = false;
  requestBody.position = 0;
}

void LauncherContext::FreeProxyHeaderList() {
  if (proxyHeaderList == nullptr) return;
  // The handle must never point at a freed list.
  if (httpHandle != nullptr) curl_easy_setopt(httpHandle, CURLOPT_PROXYHEADER, nullptr);
  curl_slist_free_all(proxyHeaderList);
  proxyHeaderList = nullptr;
}

curl_slist* LauncherContext::PrepareRequest(int method, const CWString& url) {
  curl_easy_setopt(httpHandle, CURLOPT_URL, WideToUtf8(url).c_str());
  followRedirects = true;
  requestMethod = method;
  if (reply.capacity == 0) {
    reply.data.reset(new (std::nothrow) char[kFirstReplyBlock + 1]());
    if (reply.data) reply.capacity = kFirstReplyBlock;
  }
  ResetTransferBuffers();

  curl_easy_setopt(httpHandle, CURLOPT_READDATA, nullptr);
  curl_easy_setopt(httpHandle, CURLOPT_READFUNCTION, RequestReadCallback);
  curl_easy_setopt(httpHandle, CURLOPT_WRITEDATA, nullptr);
  curl_easy_setopt(httpHandle, CURLOPT_WRITEFUNCTION, ReplyWriteCallback);
  curl_easy_setopt(httpHandle, CURLOPT_CUSTOMREQUEST, nullptr);
  curl_easy_setopt(httpHandle, CURLOPT_UPLOAD, 0L);
  switch (method) {
    case HTTP_POST:
      if (requestBody.size != 0) {
        curl_easy_setopt(httpHandle, CURLOPT_POSTFIELDS, nullptr);
      } else {
        curl_easy_setopt(httpHandle, CURLOPT_POSTFIELDSIZE, 0L);
        curl_easy_setopt(httpHandle, CURLOPT_POSTFIELDS, "");
      }
      break;
    case HTTP_PUT:
      curl_easy_setopt(httpHandle, CURLOPT_UPLOAD, 1L);
      curl_easy_setopt(httpHandle, CURLOPT_INFILESIZE, static_cast<long>(requestBody.size));
      break;
    case HTTP_DELETE:
      curl_easy_setopt(httpHandle, CURLOPT_CUSTOMREQUEST, "DELETE");
      break;
    default:
      curl_easy_setopt(httpHandle, CURLOPT_HTTPGET, 1L);
      break;
  }

  ApplyCommonOptions(url);
  curl_slist* headers = nullptr;
  ApplyRequestAuthentication(*this, headers, url);

  curl_easy_setopt(httpHandle, CURLOPT_HEADER, 0L);
  curl_easy_setopt(httpHandle, CURLOPT_HTTPHEADER, nullptr);
  curl_easy_setopt(httpHandle, CURLOPT_NOPROGRESS, 1L);
  if (verbose) {
    curl_easy_setopt(httpHandle, CURLOPT_DEBUGFUNCTION, HttpDebugCallback);
    trace = HttpTraceSettings();
    curl_easy_setopt(httpHandle, CURLOPT_DEBUGDATA, this);
    curl_easy_setopt(httpHandle, CURLOPT_VERBOSE, 1L);
  } else {
    curl_easy_setopt(httpHandle, CURLOPT_VERBOSE, 0L);
  }
  std::memset(errorBuffer, 0, sizeof(errorBuffer));
  curl_easy_setopt(httpHandle, CURLOPT_ERRORBUFFER, errorBuffer);
  // Certificate checks are set by ApplyCommonOptions, which every transfer runs.
  // Redirects are PerformRequest's, which keeps them within the request's origin.
  curl_easy_setopt(httpHandle, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(httpHandle, CURLOPT_UNRESTRICTED_AUTH, 0L);
  curl_easy_setopt(httpHandle, CURLOPT_CRLF, 0L);
  curl_easy_setopt(httpHandle, CURLOPT_STDERR, stderrFile);
  curl_easy_setopt(httpHandle, CURLOPT_TCP_KEEPALIVE, 1L);
  return curl_slist_append(headers, "X-Requested-By: QORLauncher");
}

void LauncherContext::ApplyCommonOptions(const CWString& url) {
  if (!url.empty()) ConfigureLauncherProxy(*this, url);
  if (allowLegacyRenegotiation) {
    curl_easy_setopt(httpHandle, CURLOPT_SSL_CTX_FUNCTION, SslCtxCallback);
  }
  // Every transfer verifies the server and any TLS proxy against the system's trust store.
  curl_easy_setopt(httpHandle, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(httpHandle, CURLOPT_SSL_VERIFYHOST, 2L);
  if (const std::optional<std::wstring> caFile = platform::TestHook(L"CA_FILE")) {
    const std::string caPath = WideToUtf8(*caFile);
    curl_easy_setopt(httpHandle, CURLOPT_CAINFO, caPath.c_str());
    curl_easy_setopt(httpHandle, CURLOPT_PROXY_CAINFO, caPath.c_str());
  }

  // Never leave the handle pointing at a freed list, and never send the tokens twice.
  FreeProxyHeaderList();
  if (!proxyHost.empty()) {
    curl_easy_setopt(httpHandle, CURLOPT_PROXYTYPE, static_cast<long>(proxyType));
    curl_easy_setopt(httpHandle, CURLOPT_PROXY_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(httpHandle, CURLOPT_PROXY_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(httpHandle, CURLOPT_PROXY, proxyHost.c_str());
    curl_easy_setopt(httpHandle, CURLOPT_PROXYPORT, static_cast<long>(ReadDecimalInt(proxyPort)));
    if (!proxyHeaderAuthTokens.empty()) {
      for (const CAString& token : proxyHeaderAuthTokens) {
        proxyHeaderList = curl_slist_append(proxyHeaderList, token.c_str());
      }
      curl_easy_setopt(httpHandle, CURLOPT_PROXYHEADER, proxyHeaderList);
    } else if (HasProxyCredentials()) {
      curl_easy_setopt(httpHandle, CURLOPT_PROXYAUTH, static_cast<unsigned long>(CURLAUTH_BASIC));
      curl_easy_setopt(httpHandle, CURLOPT_PROXYUSERPWD, GetProxyCredentials().c_str());
    }
    curl_easy_setopt(httpHandle, CURLOPT_NOPROXY, nullptr);
  } else {
    // An empty proxy keeps the library from reading the lower-case proxy variables.
    curl_easy_setopt(httpHandle, CURLOPT_PROXY, "");
  }
  curl_easy_setopt(httpHandle, CURLOPT_HTTPPROXYTUNNEL, 0L);
  curl_easy_setopt(httpHandle, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  curl_easy_setopt(httpHandle, CURLOPT_NETRC, static_cast<long>(CURL_NETRC_IGNORED));
  curl_easy_setopt(httpHandle, CURLOPT_USERAGENT, "curl-qorlauncher");

  // Only the web server's own schemes: a link's site URL or a redirect must never make the
  // library read local files or reach other services.
  curl_easy_setopt(httpHandle, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(httpHandle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  // No transfer waits forever: the connection (TLS included) is bounded, a transfer slower
  // than the floor ends, and a reply read into memory has a deadline (downloads into files set
  // their own). The bounds are kept, so that a failure can say which of them ended a transfer.
  const long shortened = ShortenedTimeoutS(L"TRANSFER_TIMEOUTS_S");
  transferBounds.connectS = shortened > 0 ? shortened : kConnectTimeoutS;
  transferBounds.floorBytesPerS = kLowSpeedBytesPerS;
  transferBounds.floorS = shortened > 0 ? shortened : kLowSpeedTimeS;
  transferBounds.deadlineS = ReplyDeadlineS();
  curl_easy_setopt(httpHandle, CURLOPT_CONNECTTIMEOUT, transferBounds.connectS);
  curl_easy_setopt(httpHandle, CURLOPT_LOW_SPEED_LIMIT, transferBounds.floorBytesPerS);
  curl_easy_setopt(httpHandle, CURLOPT_LOW_SPEED_TIME, transferBounds.floorS);
  curl_easy_setopt(httpHandle, CURLOPT_TIMEOUT, transferBounds.deadlineS);
}

void LauncherContext::CheckTransferResult(int& result, long& httpStatus) {
  long connectCode = 0;
  curl_easy_getinfo(httpHandle, CURLINFO_RESPONSE_CODE, &httpStatus);
  curl_easy_getinfo(httpHandle, CURLINFO_HTTP_CONNECTCODE, &connectCode);
  Log(1, L"Curl attempt result -> connect=%d,http=%d\n", static_cast<int>(connectCode),
      static_cast<int>(httpStatus));
  if (connectCode == 407 ||
      (result == CURLE_RECV_ERROR && IsProxyAuthenticationFailure(errorBuffer))) {
    httpStatus = 407;
    result = CURLE_OK;
  }
}

int LauncherContext::PerformRequest() {
  Log(1, L"%s\n", L"Contacting server");
  // Only the request PrepareRequest set up follows redirects.
  const bool follow = std::exchange(followRedirects, false);
  int result = PerformOnce(*this, follow);
  long httpStatus = 0;
  CheckTransferResult(result, httpStatus);

  if ((result == CURLE_OK || result == CURLE_RECV_ERROR) && httpStatus == 407) {
    if (AskForProxyCredentials(*this) == 2) {
      curl_easy_reset(httpHandle);
      return CURLE_HTTP_RETURNED_ERROR;
    }
    ResetTransferBuffers();
    ApplyCommonOptions();
    result = PerformOnce(*this, follow);
    CheckTransferResult(result, httpStatus);
    return result;
  }

  if (result == CURLE_OK && httpStatus == 403 && autoRegister && !IsProfileAccessDenied(reply)) {
    Log(1, L"%s\n", L"HTTP 403 - Autoregister enabled.");
    Log(1, L"Autoregister fullname: %s.\n", EscapeControls(OrEmptyMark(fullName)));
    Log(1, L"Autoregister email   : %s.\n", EscapeControls(OrEmptyMark(email)));
  }
  return result;
}
