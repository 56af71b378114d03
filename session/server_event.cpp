// Forming and posting launcher events.
#include "session/server_event.h"

#include <curl/curl.h>

#include <cstring>

#include "context/launcher_context.h"
#include "foundation/log_write.h"
#include "foundation/sha1.h"
#include "platform/build_info.h"
#include "server/http_request.h"
#include "server/http_trace.h"
#include "server/request_authentication.h"
#include "server/rest_endpoints.h"
#include "server/transfer_failure.h"
#include "server/url_escape.h"
#include "session/request_scope.h"

namespace {

// Converts to UTF-8 before escaping, so each byte of a non-ASCII character becomes its own percent
// escape in the form value.
std::string Escaped(const CWString& text) {
  const std::string utf8 = WideToUtf8(text);
  return EscapeUrlValue(std::string_view(utf8));
}

}  // namespace

// Types start at 1, so type n is kNames[n - 1]: type 8 gives kNames[7],
// "LauncherSelectNodeComplete". A type of 0, 13 or below 0 fails the range check and is sent as
// "Verify".
const char* LauncherEventName(int type) {
  static const char* const kNames[] = {"LauncherStartLaunch",
                                       "LauncherEndLaunchSuccess",
                                       "LauncherEndLaunchError",
                                       "LauncherStartClearCache",
                                       "LauncherEndClearCacheSuccess",
                                       "LauncherEndClearCacheError",
                                       "LauncherSelectNodeBegin",
                                       "LauncherSelectNodeComplete",
                                       "LauncherSelectNodeError",
                                       "LauncherSelectNodeGroupBegin",
                                       "LauncherSelectNodeGroupComplete",
                                       "LauncherSelectNodeGroupError"};
  if (type < LauncherStartLaunch || type > LauncherSelectNodeGroupError) return "Verify";
  return kNames[type - 1];
}

std::string BuildEventBody(const LauncherEvent& event, const CWString& param1,
                           const CWString& version) {
  const int type = event.type;
  std::string body = "data=";
  // Node and node-group events (7 to 12) put their two data values before the version: data1 "a",
  // data2 "b" and version V give "data=a,b,V". Other types send "data=V".
  if (type >= LauncherSelectNodeBegin && type <= LauncherSelectNodeGroupError) {
    body += Escaped(event.data1) + "," + Escaped(event.data2) + ",";
  }
  body += WideToUtf8(version);
  body += "&type=";
  body += LauncherEventName(type);
  // Launch events 1 to 3 send param1 only as its SHA-1 hex digest, which needs no escaping.
  if (type >= LauncherStartLaunch && type <= LauncherEndLaunchError) {
    body += "&errormsg=" + WideToUtf8(Sha1HexOfText(param1));
  }
  // The three error types add the numeric code and the event's own message.
  if (type == LauncherEndLaunchError || type == LauncherEndClearCacheError ||
      type == LauncherSelectNodeError) {
    body += "&errorcode=" + std::to_string(event.errorCode);
    // A free text: a "%" in it is a character of its own, not an escape.
    body += "&errormsg=" + EscapeUrlText(event.message);
  }
  // Completion events carry the chosen id in errormsg, escaped like data1 and data2.
  if (type == LauncherSelectNodeComplete) body += "&errormsg=" + Escaped(event.selectedNodeId);
  if (type == LauncherSelectNodeGroupComplete) {
    body += "&errormsg=" + Escaped(event.selectedNodeGroupId);
  }
  return body;
}

void PostServerEvent(LauncherContext& context, const LauncherEvent& event) {
  // Without a handle, nothing is sent or logged.
  if (context.httpHandle == nullptr) return;
  CURL* handle = context.httpHandle;
  const char* name = LauncherEventName(event.type);
  // Lives until PerformRequest returns, its proxy retry included: libcurl does not copy it.
  const std::string body =
      BuildEventBody(event, GetUrlParam1(context), CWString(platform::BuiltInVersion()));
  const CWString url = BuildEventsUrl(context, context.userName, context.tokenPart);
  Log(1, L"Launcher Post Server event %s initiated\n", CWString(Utf8ToWide(name)));

  // Declared before any option is set, so the handle is reset and the header lists are freed when
  // the function returns, whatever the result.
  RequestScope scope(context);
  // If the first append fails, no header is sent. If only the Authorization append fails, the
  // Content-Type list is kept and sent alone.
  curl_slist* headers =
      curl_slist_append(nullptr, "Content-Type: application/x-www-form-urlencoded");
  if (headers != nullptr) {
    curl_slist* grown =
        curl_slist_append(headers, CAString(BuildAuthorizationHeader(context)).c_str());
    if (grown != nullptr) headers = grown;
  }
  scope.Hold(headers);
  const std::string cookie = WideToUtf8(context.loginPart);
  const std::string address = WideToUtf8(url);
  context.requestBody = HttpRequestBody();
  curl_easy_setopt(handle, CURLOPT_URL, address.c_str());
  if (context.verbose) {
    curl_easy_setopt(handle, CURLOPT_DEBUGFUNCTION, HttpDebugCallback);
    // Trace settings start fresh for each verbose request; the context is the debug callback's
    // user pointer.
    context.trace = HttpTraceSettings();
    curl_easy_setopt(handle, CURLOPT_DEBUGDATA, &context);
  }
  curl_easy_setopt(handle, CURLOPT_POST, 1L);
  curl_easy_setopt(handle, CURLOPT_VERBOSE, context.verbose ? 1L : 0L);
  curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers);
  if (!cookie.empty()) curl_easy_setopt(handle, CURLOPT_COOKIE, cookie.c_str());
  // The size is given explicitly, so libcurl sends body.size() bytes instead of measuring the
  // text.
  curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
  curl_easy_setopt(handle, CURLOPT_POSTFIELDS, body.c_str());
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, ReplyWriteCallback);
  curl_easy_setopt(handle, CURLOPT_READFUNCTION, RequestReadCallback);
  context.ResetTransferBuffers();
  // libcurl writes the error buffer only on failure, so clearing it keeps an earlier request's
  // text out of this one's log.
  std::memset(context.errorBuffer, 0, sizeof(context.errorBuffer));
  curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, context.errorBuffer);
  context.ApplyCommonOptions(url);
  const int result = context.PerformRequest();
  // Only the transfer result is tested: a reply with an error status still logs as successful.
  if (result == CURLE_OK) {
    Log(1, L"Launcher Post Server event %s was successful.\n", CWString(Utf8ToWide(name)));
  } else {
    Log(1, L"Launcher Post Server event %s failed. %s", CWString(Utf8ToWide(name)),
        TransferFailureLine(context, result));
  }
}
