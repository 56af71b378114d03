// The list requests and what they print.
#include "session/chooser_lists.h"

#include <curl/curl.h>

#include <cstring>
#include <string>

#include "context/launcher_context.h"
#include "foundation/control_escaping.h"
#include "foundation/decimal_int.h"
#include "foundation/log_write.h"
#include "platform/console.h"
#include "runtime/runtime_manifest.h"
#include "server/cjson_handles.h"
#include "server/http_request.h"
#include "server/rest_endpoints.h"
#include "server/transfer_failure.h"
#include "session/request_scope.h"
#include "session/server_event.h"
#include "session/server_failure_text.h"
#include "session/storage_folders.h"

namespace {

// Selects both the URL built in GetChooserList and the list name used in the messages.
enum ListKind { LIST_NODES, LIST_NODE_GROUPS, LIST_SESSIONS };

// LIST_SESSIONS, and any value other than the first two, is named SelectShare.
const wchar_t* ListName(ListKind kind) {
  return kind == LIST_NODES         ? L"SelectNode"
         : kind == LIST_NODE_GROUPS ? L"SelectNodeGroup"
                                    : L"SelectShare";
}

// The same text goes to the log and, between line ends, to standard error.
void LogAndShowError(const CWString& text) {
  Log(1, L"%s", text);
  platform::WriteStderr(CAString().Format("\n%s\n", text));
}

// What the request left: the transfer result, the status and the parsed reply.
struct ListReply {
  int result = 0;
  // Stays 0 when the transfer failed, since FetchList returns before reading it.
  long status = 0;
  CWString proxyRefusal;  // the proxy's refusal of the request; empty when the server answered
  // Null when the reply is not valid JSON or the transfer failed.
  JsonPtr parsed;
};

// One GET of a list on the context's handle; the server is verified like every request.
ListReply FetchList(LauncherContext& context, const CWString& url, ListKind kind) {
  ListReply reply;
  RequestScope scope(context);
  curl_slist* headers = context.PrepareRequest(HTTP_GET, url);
  scope.Hold(headers);
  if (headers != nullptr) curl_easy_setopt(context.httpHandle, CURLOPT_HTTPHEADER, headers);
  context.ResetTransferBuffers();
  context.ApplyCommonOptions(url);
  reply.result = context.PerformRequest();
  if (context.verbose) Log(1, L"URL request - completed %d\n", reply.result);
  // On a transfer failure the reason is shown here, so callers return 0 without reporting again.
  if (reply.result != CURLE_OK) {
    CWString text;
    text.Format(L"Launcher's Server get %s chooser list failed. %s", ListName(kind),
                TransferFailureLine(context, reply.result));
    LogAndShowError(text);
    return reply;
  }
  if (context.verbose) {
    Log(1, L"Launcher's Server get %s chooser list succeeded.\n", ListName(kind));
  }
  long connectCode = 0;
  // The proxy CONNECT response code is only logged; the HTTP status is what the callers act on.
  curl_easy_getinfo(context.httpHandle, CURLINFO_HTTP_CONNECTCODE, &connectCode);
  curl_easy_getinfo(context.httpHandle, CURLINFO_RESPONSE_CODE, &reply.status);
  Log(1, L"Curl attempt result -> connect=%d,http=%d\n", static_cast<int>(connectCode),
      static_cast<int>(reply.status));
  reply.proxyRefusal = TransferFailureText(context, CURLE_OK);
  // Parsed with the reply's length, so the buffer need not end in a NUL.
  reply.parsed.reset(cJSON_ParseWithLength(context.reply.data.get(), context.reply.length));
  return reply;
}

// A status the list does not accept: the server's reason on standard error.
void ReportStatus(const LauncherContext& context, const ListReply& reply) {
  // A proxy refusal is shown in place of the server's reason.
  if (!reply.proxyRefusal.empty()) return LogAndShowError(reply.proxyRefusal + L"\n");
  LogAndShowError(ServerFailureText(reply.status, reply.parsed.get(), context.reply.data.get(),
                                    context.reply.length));
}

int GetChooserList(LauncherContext& context, ListKind kind) {
  if (context.httpHandle == nullptr) return -1;
  // Only LIST_NODES uses the node URL; every other kind gets the node-group URL.
  const CWString url = kind == LIST_NODES
                           ? BuildChooserUrl(context, context.selectionProfileId, context.userName,
                                             context.tokenPart)
                           : BuildChooserGroupUrl(context, context.selectionProfileId,
                                                  context.userName, context.tokenPart);
  const ListReply reply = FetchList(context, url, kind);
  if (reply.result != CURLE_OK) return 0;
  if (reply.status != 200) {
    ReportStatus(context, reply);
    return 0;
  }
  // The JSON is only checked here; what is printed below is the raw reply, not a re-serialisation
  // of it.
  if (!reply.parsed) {
    LogAndShowError(L"Chooser reply is not JSON.\n");
    return 0;
  }
  // The bytes as the server sent them, up to a NUL.
  const char* body = context.reply.data.get();
  // strnlen stops at the first NUL or at the length: a 10-byte reply with a NUL at offset 4 prints
  // 4 bytes.
  std::string printed(body, strnlen(body, context.reply.length));
  printed += '\n';
  platform::WriteStdout(printed);
  // The log copy is escaped except for line feeds, so the line breaks stay.
  if (context.verbose) Log(1, L"%s", EscapeAllButLineFeeds(Utf8ToWide(printed)));
  return 1;
}

const wchar_t* NoSessionsText(bool join) {
  return join ? L"No available shared sessions to join.\n"
              : L"No available suspended sessions to resume.\n";
}

// The session-list URL; "/qor" after the port even with a UI base path.
CWString SessionListUrl(const LauncherContext& context, bool join) {
  const wchar_t* status = join ? L"Invited" : L"Suspended";
  CWString url;
  if (!context.siteUrl.empty()) {
    url.Format(L"%s/api/v2/sessions?where_status=%s", context.siteUrl, status);
  } else {
    // The port text is read as a decimal and reformatted with %d.
    url.Format(L"%s://%s:%d/qor/api/v2/sessions?where_status=%s", context.serverScheme,
               context.serverHost, ReadDecimalInt(context.serverPort), status);
  }
  return url;
}

// 1 (printed) gives CHOOSER_LIST_PRINTED; 0 (failed) and -1 (no handle) both give
// CHOOSER_LIST_FAILED.
int ResultOfSelect(int listed) { return listed != 0 ? CHOOSER_LIST_PRINTED : CHOOSER_LIST_FAILED; }

void AnnounceNodeSelection(LauncherContext& context) {
  EnsureStorageFolders(context, true,
                       L"Unable to start session without Binary Storage folder.  Missing local "
                       L"QOR Client runtime.");
  platform::WriteStdout("\nNode Selection required for session launch\n");
}

// The server learns that the launcher did not select: posted whether or not the list printed.
void PostNotSelected(LauncherContext& context, bool fromLaunch, int type) {
  // Nothing is posted when the list was asked for by a launch reply or when no launch was
  // requested.
  if (fromLaunch || !context.launchRequested) return;
  LauncherEvent event;
  event.type = type;
  event.data1 = context.selectionProfileId;
  event.data2 = context.selectionSessionId;
  PostServerEvent(context, event);
}

}  // namespace

int GetNodeChooserList(LauncherContext& context) { return GetChooserList(context, LIST_NODES); }

int GetNodeGroupChooserList(LauncherContext& context) {
  return GetChooserList(context, LIST_NODE_GROUPS);
}

int SelectNode(LauncherContext& context, bool fromLaunch) {
  // The manifest is reset before listing; the storage check and announcement come only when the
  // call did not come from a launch reply.
  GetRuntimeManifest().Reset();
  if (!fromLaunch) AnnounceNodeSelection(context);
  const int listed = GetNodeChooserList(context);
  PostNotSelected(context, fromLaunch, LauncherSelectNodeError);
  return ResultOfSelect(listed);
}

int ShowNodeGroupList(LauncherContext& context) {
  return ResultOfSelect(GetNodeGroupChooserList(context));
}

int SelectNodeGroup(LauncherContext& context, bool fromLaunch) {
  GetRuntimeManifest().Reset();
  if (!fromLaunch) AnnounceNodeSelection(context);
  // Same order as SelectNode: the list outcome is fixed before the event is posted, and the event
  // does not change the result.
  const int result = ShowNodeGroupList(context);
  PostNotSelected(context, fromLaunch, LauncherSelectNodeGroupError);
  return result;
}

int GetSessionList(LauncherContext& context, std::vector<SessionRow>& rows, bool join,
                   bool resume) {
  if (context.httpHandle == nullptr) return -1;
  const ListReply reply = FetchList(context, SessionListUrl(context, join), LIST_SESSIONS);
  if (reply.result != CURLE_OK) return 0;
  // 204 passes this check but yields no rows, so it ends in the no-sessions text and 0.
  if (reply.status != 200 && reply.status != 204) {
    ReportStatus(context, reply);
    return 0;
  }
  bool anyRow = false;
  // A 200 reply that is not an array is treated the same as 204.
  if (reply.status == 200 && cJSON_IsArray(reply.parsed.get())) {
    // Filtering happens before printing, so standard output shows only the sessions kept, and rows
    // are read from those.
    FilterSessionList(reply.parsed.get(), join, resume);
    PrintJson(context, reply.parsed.get());
    const cJSON* item = nullptr;
    cJSON_ArrayForEach(item, reply.parsed.get()) {
      SessionRow row;
      // Rows are appended to `rows`, which is not cleared; a row counts only when ParseSessionRow
      // returns exactly 1.
      if (ParseSessionRow(item, join ? SESSION_ROW_JOIN : SESSION_ROW_RESUME, row) == 1) {
        rows.push_back(std::move(row));
        anyRow = true;
      }
    }
  }
  if (anyRow) return 1;
  LogAndShowError(NoSessionsText(join));
  return 0;
}

int ShowJoinList(LauncherContext& context) {
  GetRuntimeManifest().Reset();
  std::vector<SessionRow> rows;
  // The rows are discarded; 0 and -1 both map to CHOOSER_NO_LIST.
  return GetSessionList(context, rows, true, false) == 1 ? CHOOSER_LIST_PRINTED : CHOOSER_NO_LIST;
}

int ShowResumeList(LauncherContext& context) {
  GetRuntimeManifest().Reset();
  std::vector<SessionRow> rows;
  return GetSessionList(context, rows, false, true) == 1 ? CHOOSER_LIST_PRINTED : CHOOSER_NO_LIST;
}

int PrintJson(LauncherContext& context, const cJSON* json) {
  if (json == nullptr) return 0;
  std::string printed;
  // cJSON allocates the printed text, so it is released with cJSON_free; on failure only the line
  // end is printed and 1 is still returned.
  if (char* text = cJSON_PrintUnformatted(json); text != nullptr) {
    printed = text;
    cJSON_free(text);
  }
  printed += '\n';
  platform::WriteStdout(printed);
  // Unlike the chooser reply, this log copy is not escaped.
  if (context.verbose) Log(1, L"%s", CWString(Utf8ToWide(printed)));
  return 1;
}

int ShowReuseList(LauncherContext& context, const cJSON* sessions) {
  GetRuntimeManifest().Reset();
  // A null `sessions` prints nothing and gives CHOOSER_NO_LIST.
  return PrintJson(context, sessions) == 1 ? CHOOSER_LIST_PRINTED : CHOOSER_NO_LIST;
}
