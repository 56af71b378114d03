// The launch, resume or join request and the road its reply leads to.
#include "session/launch_request.h"

#include <curl/curl.h>

#include "context/launcher_context.h"
#include "foundation/control_escaping.h"
#include "foundation/error_text.h"
#include "foundation/log_write.h"
#include "server/credential_masking.h"
#include "server/http_request.h"
#include "server/rest_endpoints.h"
#include "server/transfer_failure.h"
#include "session/chooser_lists.h"
#include "session/launch_reply.h"
#include "session/request_scope.h"

namespace {

// The row kind passed to parseSessionRow for rows taken from a launch reply's "sessions" array.
constexpr int kSessionRowFromReply = 2;

// "\n<text>\n" on a stream.
void Show(const std::function<void(std::string_view)>& write, const CWString& text) {
  // The text is narrowed and framed by line feeds, then given to the writer in one call.
  CAString shown;
  write(shown.Format("\n%s\n", text));
}

// The log gets the text alone, the stream gets it framed by blank lines.
void LogAndShow(const std::function<void(std::string_view)>& write, const CWString& text) {
  Log(1, L"%s", text);
  Show(write, text);
}

// Resume or join without a session id: the list of sessions to choose from.
int ShowListInstead(LauncherContext& context, int listed) {
  RequestScope(context).Release();
  // Only a printed list counts as handled and returns 1; any other chooser result gives 0.
  return listed == CHOOSER_LIST_PRINTED ? 1 : 0;
}

// Why the web client's address could not be handed to xdg-open.
CWString WebClientFailureText(int error) {
  constexpr int kNotFound = 2;
  constexpr int kTooLong = 206;
  // The two codes with their own advice; any other is given with its system text and number.
  if (error == kNotFound) {
    return L"The web client could not be opened: xdg-open was not found. Install the package "
           L"xdg-utils, or open the web client's address in a browser.\n";
  }
  if (error == kTooLong) {
    return L"The web client could not be opened: its address is longer than the system allows "
           L"for a program's arguments.\n";
  }
  CWString text;
  return text.Format(L"The web client could not be opened with xdg-open: %s (%d).\n",
                     ErrorCodeText(error), error);
}

// The scope is released before the address is handed out, and the run then ends with the opener's
// result whether it succeeded or not.
int OpenWebClient(LauncherContext& context, const LaunchRequestOps& ops, RequestScope& scope,
                  const CWString& address) {
  Log(1, L"ShellExecute open %s.\n", UrlForLog(context, address));
  scope.Release();
  const int opened = ops.openWebAddress(address);
  if (opened != 0) {
    // The user can still open it by hand; only the log has its password masked.
    constexpr wchar_t kOpenByHand[] = L"Open this address in a browser: ";
    const CWString cause = WebClientFailureText(opened);
    Log(1, L"%s%s%s\n", cause, kOpenByHand, UrlForLog(context, address));
    // The shown address has only its control characters escaped, so it stays whole enough to open
    // by hand.
    Show(ops.writeStderr, cause + kOpenByHand + EscapeControls(address) + L"\n");
  }
  ops.exitWithCode(opened);
  // Reached only when exitWithCode comes back, as a substituted one may.
  return 0;
}

// The reply's profileId and Id reach the chooser through the context, empty when absent. 1 only
// for a printed list, which also marks the action not selected; a failed list writes why, marks it
// too and returns 0; any other result returns 0 with the action untouched.
int Chooser(LauncherContext& context, const LaunchRequestOps& ops, RequestScope& scope,
            const LaunchReplyMembers& m, bool group) {
  context.selectionProfileId = m.profileId.value_or(CWString());
  context.selectionSessionId = m.id.value_or(CWString());
  scope.Release();
  const int result = group ? ops.selectNodeGroup(context, true) : ops.selectNode(context, true);
  const int notSelected = group ? ACTION_NODEGROUP_NOT_SELECTED : ACTION_LAUNCH_NOT_SELECTED;
  if (result == CHOOSER_LIST_PRINTED) {
    context.action = notSelected;
    return 1;
  }
  if (result == CHOOSER_LIST_FAILED) {
    ops.writeStderr(
        group ? "Failed to launch. No -selectednodegroupid argument provided and unable to "
                "generate Available NodeGroup list.\n"
              : "Failed to launch. No -selectednodeid argument provided and unable to generate "
                "Available Node list.\n");
    context.action = notSelected;
  }
  return 0;
}

int ReuseChooser(LauncherContext& context, const LaunchRequestOps& ops, RequestScope& scope,
                 const LaunchReplyMembers& m) {
  // Rows are parsed only to learn whether any can be read and are then dropped; showReuseList
  // reads the array again. A missing "sessions" array gives no rows and so the message below.
  bool anyRow = false;
  const cJSON* item = nullptr;
  cJSON_ArrayForEach(item, m.sessions) {
    SessionRow row;
    if (ops.parseSessionRow(item, kSessionRowFromReply, row) >= 0) anyRow = true;
  }
  if (!anyRow) {
    LogAndShow(ops.writeStderr,
               L"The server asked for a session to reuse but listed none that can be read; "
               L"nothing was launched.\n");
    context.action = ACTION_LAUNCH_NOT_SELECTED;
    return 0;
  }
  context.selectionProfileId = m.profileId.value_or(CWString());
  context.selectionSessionId = m.id.value_or(CWString());
  scope.Release();
  // Any result but a printed list returns 0 with the action unchanged.
  if (ops.showReuseList(context, m.sessions) != CHOOSER_LIST_PRINTED) return 0;
  context.action = ACTION_LAUNCH_NOT_SELECTED;
  return 1;
}

// The reply's launch link into the context, and what the reply says beyond it.
int TakeLink(LauncherContext& context, const LaunchRequestOps& ops, RequestScope& scope,
             const LaunchReplyMembers& m) {
  scope.Release();
  // Present on every road that reaches here, since DecideJsonReply picks these roads only after
  // finding uriQorLauncher.
  const CWString& link = *m.uriQorLauncher;
  // A refused link is logged and shown in its log form, masked, followed by the context's own
  // reason.
  if (!ops.initFromUrl(context, link)) {
    CWString text;
    text.Format(L"Failed to initialize Launch Parameters with %s\nLaunch not possible.\n%s",
                UrlForLog(context, context.LinkForLog(link)), context.linkRefusal);
    LogAndShow(ops.writeStderr, text);
    return 0;
  }
  const LinkedOutcome outcome = DecideLinkedOutcome(m);
  CWString text;
  // The resume state is written and the run goes on; join refusal and a session already started
  // each end with 0, so 1 comes only from a reply past both.
  if (outcome.resuming) {
    ops.writeStdout(CAString().Format("XSession state is: %d.\n", m.state));
    Log(1, L"XSession state is: %d, resuming session id=%s.\n", m.state,
        EscapeControls(GetSessionId(context)));
  }
  if (outcome.joinRefused) {
    text.Format(
        L"Remote session is not able to be joined. Session state %d-%d is no longer joinable.\n",
        m.sharingState, m.state);
    Show(ops.writeStderr, text);
    // The second line goes to stderr without Show's framing, then the same text to the log.
    text.Format(L"XSession state is: %d, no qorc launch required.\n", m.state);
    ops.writeStderr(CAString(text));
    Log(1, L"%s", text);
    return 0;
  }
  if (outcome.alreadyStarted) {
    text.Format(L"No local client launch required.  ProfileId %s started in existing session %s.\n",
                EscapeControls(*m.profileId), EscapeControls(m.id.value_or(CWString())));
    ops.writeStderr(CAString(text));
    Log(1, L"%s", text);
    return 0;
  }
  Log(1, L"%s", L"Launcher launch call to Server was successful.\n");
  return 1;
}

// `repeat`: the request after a registration; it is not repeated again.
int RequestLaunchOnce(LauncherContext& context, const LaunchRequestOps& ops, bool repeat);

int ActOnReply(LauncherContext& context, const LaunchRequestOps& ops, RequestScope& scope,
               const LaunchDecision& decision, bool repeat) {
  const LaunchReplyMembers& m = decision.members;
  // The first switch ends every road that needs no launch link; only the chooser and link roads go
  // on to the log and second switch below.
  switch (decision.road) {
    case ROAD_AUTO_REGISTER:
      scope.Release();
      // A repeat refused again reaches the registration, which says it ran already; the
      // request is never repeated twice.
      if (ops.autoCreateUser(context) == 0 || repeat) return 0;
      // The repeat passes true, so a second 403 there returns 0 right after its registration
      // instead of asking again.
      return RequestLaunchOnce(context, ops, true);
    // Each ends the run with 87: the reason goes where failures are read.
    case ROAD_FAILED:
    case ROAD_NO_ADDRESS:
    case ROAD_NATIVE_REQUIRED:
    case ROAD_WEB_REFUSED:
    case ROAD_REUSED:
      LogAndShow(ops.writeStderr, decision.text);
      return 0;
    case ROAD_WEB:
      return OpenWebClient(context, ops, scope, *m.uriQorWebClient);
    default:
      break;
  }
  // The link passes through LinkForLog and UrlForLog before it is logged; an absent launchCmdLine
  // shows as null.
  Log(1, L"\nGot launcher properties for Profile:\n\turiQorLauncher: %s\n\tlaunchCmdLine: %s\n",
      UrlForLog(context, context.LinkForLog(*m.uriQorLauncher)),
      m.launchCmdLine ? EscapeControls(*m.launchCmdLine) : CWString(L"null"));
  switch (decision.road) {
    case ROAD_NODE_GROUP_LIST:
      return Chooser(context, ops, scope, m, true);
    case ROAD_NODE_LIST:
      return Chooser(context, ops, scope, m, false);
    case ROAD_REUSE_LIST:
      return ReuseChooser(context, ops, scope, m);
    default:
      return TakeLink(context, ops, scope, m);
  }
}

int RequestLaunchOnce(LauncherContext& context, const LaunchRequestOps& ops, bool repeat) {
  // Checked before any URL is built, so resume and join reach the server only with a session id in
  // hand.
  if (context.action == ACTION_RESUME && GetSessionId(context).empty()) {
    return ShowListInstead(context, ops.showResumeList(context));
  }
  if (context.action == ACTION_JOIN && GetSessionId(context).empty()) {
    return ShowListInstead(context, ops.showJoinList(context));
  }
  // Every other action builds the launch request; all three ask for v2.
  const CWString url = context.action == ACTION_RESUME ? BuildResumeUrl(context, L"v2")
                       : context.action == ACTION_JOIN ? BuildJoinUrl(context, L"v2")
                                                       : BuildLaunchRequest(context, L"v2");

  // The POST body is empty: every launch value travels in the URL.
  context.requestBody = HttpRequestBody();
  RequestScope scope(context);
  curl_slist* headers = context.PrepareRequest(HTTP_POST, url);
  // The header list is held by the scope from here on; a null list only skips the header option.
  scope.Hold(headers);
  if (headers != nullptr) curl_easy_setopt(context.httpHandle, CURLOPT_HTTPHEADER, headers);
  // Reset before the transfer so the reply read after it belongs to this request alone.
  context.ResetTransferBuffers();
  context.ApplyCommonOptions(url);
  const int result = context.PerformRequest();
  // A transfer that failed, or a proxy's refusal of a completed one, in the words every road
  // uses; a status of the server's own is its reply's to explain.
  if (const CWString why = TransferFailureLine(context, result); !why.empty()) {
    Log(1, L"Launcher's server request failed.  Error code %d\n", result);
    LogAndShow(ops.writeStderr, L"\n" + why);
    return 0;
  }

  // Both start at 0, which stands when curl has no code to report, e.g. a connect code when no
  // proxy CONNECT was made.
  long connectCode = 0;
  long httpStatus = 0;
  curl_easy_getinfo(context.httpHandle, CURLINFO_HTTP_CONNECTCODE, &connectCode);
  curl_easy_getinfo(context.httpHandle, CURLINFO_RESPONSE_CODE, &httpStatus);
  Log(1, L"Curl attempt result -> connect=%d,http=%d\n", static_cast<int>(connectCode),
      static_cast<int>(httpStatus));
  // The reply buffer may be null, which DecideLaunchReply takes as no reply at all.
  LaunchDecision decision =
      DecideLaunchReply(httpStatus, context.reply.data.get(), context.reply.length,
                        context.preferWebClient, context.autoRegister);
  return ActOnReply(context, ops, scope, decision, repeat);
}

}  // namespace

int RequestLaunch(LauncherContext& context) {
  // The default operations; the overload below takes substitutes.
  return RequestLaunch(context, DefaultLaunchRequestOps());
}

int RequestLaunch(LauncherContext& context, const LaunchRequestOps& ops) {
  // Every call starts as a first request, so one registration and one repeat are allowed.
  return RequestLaunchOnce(context, ops, false);
}
