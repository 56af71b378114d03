// The server's launcher version: one GET on the reused handle, the body taken as text.
#include "server/server_launcher_version.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "context/launcher_context.h"
#include "context/result_text.h"
#include "foundation/log_write.h"
#include "foundation/version_number.h"
#include "platform/console.h"
#include "platform/text.h"
#include "server/http_request.h"
#include "server/http_trace.h"
#include "server/transfer_failure.h"

namespace {

// The answer is a version: a longer reply is refused before it takes memory.
constexpr size_t kMaxAnswerBytes = 64 * 1024;

size_t BoundedReplyWrite(char* bytes, size_t size, size_t count, void* userData) {
  HttpReplyBuffer& reply = static_cast<LauncherContext*>(userData)->reply;
  if (RefuseReplyAbove(reply, size * count, kMaxAnswerBytes)) return 0;
  return ReplyWriteCallback(bytes, size, count, userData);
}

// The whole reply body as text, NUL bytes included: a version must be all of it.
std::string ReplyText(const HttpReplyBuffer& reply) {
  if (!reply.data) return {};
  return std::string(reply.data.get(), reply.length);
}

// The failure text goes into the reply block only when there is one with room.
void KeepFailureText(HttpReplyBuffer& reply, const CWString& text) {
  if (!reply.data || reply.capacity == 0) return;
  const std::string narrow = platform::EncodeUtf8(text);
  const size_t n = std::min(narrow.size(), reply.capacity);
  std::memcpy(reply.data.get(), narrow.data(), n);
  reply.data[n] = '\0';
  reply.length = n;
}

}  // namespace

CWString ServerLauncherVersionUrl(const LauncherContext& context) {
  CWString url;
  if (!context.siteUrl.empty()) {
    return url.Format(L"%s/api/v2/site/compatibility/launcherversion/", context.siteUrl);
  }
  const long port = std::wcstol(context.serverPort.c_str(), nullptr, 10);
  return url.Format(L"%s://%s:%d/qor/api/v2/site/compatibility/launcherversion/",
                    context.serverScheme, context.serverHost, static_cast<int>(port));
}

int GetServerLauncherVersion(LauncherContext& context, CWString* answer) {
  const CWString url = ServerLauncherVersionUrl(context);
  CURL* handle = context.httpHandle;
  if (handle == nullptr) return -1;
  const std::string narrowUrl = platform::EncodeUtf8(url);
  curl_easy_setopt(handle, CURLOPT_URL, narrowUrl.c_str());
  if (context.verbose) {
    curl_easy_setopt(handle, CURLOPT_DEBUGFUNCTION, HttpDebugCallback);
    context.trace = HttpTraceSettings();
    curl_easy_setopt(handle, CURLOPT_DEBUGDATA, &context);
  }
  curl_easy_setopt(handle, CURLOPT_VERBOSE, context.verbose ? 1L : 0L);
  curl_easy_setopt(handle, CURLOPT_READDATA, &context);
  curl_easy_setopt(handle, CURLOPT_READFUNCTION, RequestReadCallback);
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, BoundedReplyWrite);
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, &context);
  context.ResetTransferBuffers();
  // The library's own words for a failure, as every other transfer keeps them.
  std::memset(context.errorBuffer, 0, sizeof(context.errorBuffer));
  curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, context.errorBuffer);
  // Peer and host name stay verified: ApplyCommonOptions sets both.
  context.ApplyCommonOptions(url);
  const int result = context.PerformRequest();
  long status = 0;
  curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);

  // Every caller ends the run on a failure, so each one says why.
  int outcome = 0;
  if (result != CURLE_OK || status != 200) {
    // An error page is no version: the transfer counts as failed, the proxy's refusal named as
    // its own.
    CWString text;
    const CWString why = TransferFailureLine(context, result);
    if (why.empty()) {
      text.Format(L"Launcher's Server get launcher version failed. HTTP status %d.\n",
                  static_cast<int>(status));
    } else {
      text.Format(L"Launcher's Server get launcher version failed. %s", why);
    }
    ReportFailure(text);
    KeepFailureText(context.reply, text);
  } else {
    if (context.verbose) Log(1, L"Launcher's Server get launcher version succeeded.\n");
    // Only a reply that is a version as a whole is one: a page, a second line or a part past
    // the int range would otherwise be printed, stored or clamped into a package name.
    VersionNumber version;
    if (!ParseWholeVersion(platform::DecodeUtf8(ReplyText(context.reply)), version)) {
      ReportFailure(L"Server launcher version answer is not a version.\n");
    } else if (answer != nullptr) {
      *answer = version.GetText();
      outcome = 1;
    } else {
      platform::WriteStdout(platform::EncodeUtf8(version.GetText()) + "\n");
      outcome = 1;
    }
  }
  context.FreeProxyHeaderList();
  curl_easy_reset(handle);
  return outcome;
}
