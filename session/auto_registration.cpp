// The registration request and what its reply decides.
#include "session/auto_registration.h"

#include <curl/curl.h>

#include <string>

#include "context/launcher_context.h"
#include "foundation/control_escaping.h"
#include "foundation/log_write.h"
#include "platform/console.h"
#include "server/cjson_handles.h"
#include "server/http_request.h"
#include "server/rest_endpoints.h"
#include "server/transfer_failure.h"
#include "session/registration_body.h"
#include "session/request_scope.h"
#include "session/server_failure_text.h"

namespace {

// Compares case-insensitively with "content-type:", stopping before the name's terminating NUL,
// which sizeof counts. A line that ends early returns false at its NUL. "Content-Type: text/xml"
// matches; "Content-Typo: x" does not.
bool IsContentType(const char* line) {
  static constexpr char kName[] = "content-type:";
  for (size_t i = 0; i + 1 < sizeof(kName); ++i) {
    const char c = line[i];
    if (c == '\0') return false;
    if ((c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c) != kName[i]) return false;
  }
  return true;
}

// Appends `line`, keeping the list when memory runs out.
curl_slist* Append(curl_slist* headers, const char* line) {
  // curl_slist_append gives null on failure and leaves the list as it was. Keeping the old head
  // drops only this line, not the earlier ones.
  curl_slist* grown = curl_slist_append(headers, line);
  return grown != nullptr ? grown : headers;
}

// `headers` without its Content-Type lines, so that the JSON type is the only one sent.
curl_slist* WithoutContentType(curl_slist* headers) {
  // Builds a new list from copies of the other lines, then frees `headers`, so the caller must use
  // only the returned list.
  curl_slist* kept = nullptr;
  for (const curl_slist* line = headers; line != nullptr; line = line->next) {
    if (!IsContentType(line->data)) kept = Append(kept, line->data);
  }
  curl_slist_free_all(headers);
  return kept;
}

CWString ReplyForLog(const LauncherContext& context) {
  // reply.data is null when nothing was received; "" then logs an empty reply.
  const char* body = context.reply.data ? context.reply.data.get() : "";
  return EscapeControls(Utf8ToWide(std::string(body)));
}

void Show(const CWString& text) { platform::WriteStderr(CAString().Format("\n%s\n", text)); }

}  // namespace

int AutoCreateUser(LauncherContext& context) {
  // The flag is set before any request, so a failed or abandoned attempt is never repeated in the
  // same run.
  if (context.autoRegisterAttempted) {
    const wchar_t* text = L"Auto Create User already attempted - will only try once.\n";
    Log(1, L"%s", text);
    platform::WriteStderr(CAString(text));
    return 0;
  }
  context.autoRegisterAttempted = true;
  if (context.httpHandle == nullptr) return 0;

  const CWString url = BuildLoginUrl(context, L"v2");
  context.requestBody = HttpRequestBody();
  RequestScope scope(context);
  // The Content-Type lines from PrepareRequest are removed, so the only Content-Type sent is the
  // JSON one appended below.
  curl_slist* headers = WithoutContentType(context.PrepareRequest(HTTP_POST, url));
  // The body outlives PerformRequest, its proxy retry included: libcurl does not copy it.
  const std::string body = BuildRegistrationBody(context.fullName, context.email);
  curl_easy_setopt(context.httpHandle, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
  curl_easy_setopt(context.httpHandle, CURLOPT_POSTFIELDS, body.c_str());
  headers = Append(headers, "Accept: application/json,text/plain");
  headers = Append(headers, "Content-Type: application/json");
  headers = Append(headers, "Expect: ");  // no 100-continue round
  // Handed to the scope only after the last append, because an append to an empty list returns a
  // new head.
  scope.Hold(headers);
  curl_easy_setopt(context.httpHandle, CURLOPT_HTTPHEADER, headers);
  context.ApplyCommonOptions(url);
  const int result = context.PerformRequest();

  // Both codes are read whatever the result, for the log line below; a failure is shown before
  // that line, but the function returns only after it.
  long connectCode = 0;
  long httpStatus = 0;
  curl_easy_getinfo(context.httpHandle, CURLINFO_HTTP_CONNECTCODE, &connectCode);
  curl_easy_getinfo(context.httpHandle, CURLINFO_RESPONSE_CODE, &httpStatus);
  if (result != CURLE_OK) {
    Log(1, L"Launcher's server request (Auto Create User) failed.  Error code %d\n", result);
    CWString text;
    text.Format(L"\n%s", TransferFailureLine(context, result));
    Show(text);
  }
  Log(1, L"Curl attempt result -> connect=%d,http=%d\n", static_cast<int>(connectCode),
      static_cast<int>(httpStatus));
  if (result != CURLE_OK) return 0;

  // Parsed before the status is checked, so ServerFailureText can read a JSON error body too. It
  // is null when the reply is not JSON.
  const JsonPtr reply(cJSON_ParseWithLength(context.reply.data.get(), context.reply.length));
  if (httpStatus != 200) {
    // With CURLE_OK this gives only the proxy's own 407 refusal, or a 401 the proxy answered
    // itself. Otherwise it is empty, and the status is explained as the server's.
    const CWString proxyRefusal = TransferFailureLine(context, CURLE_OK);
    const CWString text = !proxyRefusal.empty()
                              ? proxyRefusal
                              : ServerFailureText(httpStatus, reply.get(), context.reply.data.get(),
                                                  context.reply.length);
    Log(1, L"%s", text);
    Show(text);
    return 0;
  }
  if (!reply) {
    Log(1, L"Unable to convert response to JSON.\n<<response:\n%s\n>>\n", ReplyForLog(context));
    // The reply itself stays in the log: it may be long.
    Show(L"Unable to convert response to JSON.\n");
    return 0;
  }
  RegisteredUser user;
  // What makes a reply acceptable is decided in ReadRegistrationReply; here any refusal is logged
  // with the raw reply and only a short line is shown.
  if (!ReadRegistrationReply(reply.get(), user)) {
    Log(1, L"Unable to autoregister login properly.\n<<response:\n%s\n>>\n", ReplyForLog(context));
    Show(L"Unable to autoregister login properly.\n");
    return 0;
  }
  Log(1, L"User %s logged in as %s [%s].\n", EscapeControls(user.login), EscapeControls(user.name),
      EscapeControls(user.email));
  return 1;
}
