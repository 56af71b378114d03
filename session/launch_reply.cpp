// Reading a launch reply and choosing the road it leads to.
#include "session/launch_reply.h"

#include <string>

#include "foundation/control_escaping.h"
#include "foundation/url_splitting.h"
#include "server/http_status_text.h"
#include "server/json_code_message.h"

namespace {

// Folds only A-Z, so "ID" matches "Id" while other bytes must match exactly; the final check fails
// a name that is a prefix of the other, e.g. "ip" against "ipv". An unnamed item, such as an array
// element, never matches.
bool NameIs(const cJSON* item, const char* name) {
  if (item->string == nullptr) return false;
  const char* a = item->string;
  for (; *a != '\0' && *name != '\0'; ++a, ++name) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (lower(*a) != lower(*name)) return false;
  }
  return *a == '\0' && *name == '\0';
}

// Leaves `out` as it was unless both name and type match, so a member of the wrong type neither
// clears nor sets an earlier value.
void ReadText(const cJSON* item, const char* name, std::optional<CWString>& out) {
  if (NameIs(item, name) && cJSON_IsString(item) && item->valuestring != nullptr) {
    out = CWString(Utf8ToWide(item->valuestring));
  }
}

// Takes cJSON's integer form of the number, so a fraction is dropped.
void ReadNumber(const cJSON* item, const char* name, int& out) {
  if (NameIs(item, name) && cJSON_IsNumber(item)) out = item->valueint;
}

// Absent text holds nothing; the search is case-sensitive.
bool Holds(const std::optional<CWString>& text, const wchar_t* part) {
  return text && text->find(part) != CWString::npos;
}

// The web client's address may only name a web server: another scheme would let the server
// pick any program or handler on this machine.
bool IsWebAddress(const CWString& address) {
  // Only the scheme, compared in any case, and a non-empty host are checked.
  const UrlParts parts = ParseUrl(WideToUtf8(address));
  return (parts.scheme.CompareNoCase(L"http") == 0 || parts.scheme.CompareNoCase(L"https") == 0) &&
         !parts.host.empty();
}

// A 200 reply that names neither client, or that is not JSON at all.
LaunchDecision NoAddress(LaunchDecision decision) {
  // Keeps whatever the decision already read, such as its parsed reply and code, and sets only
  // road and text.
  decision.road = ROAD_NO_ADDRESS;
  decision.text =
      L"Launch is not possible because Server did not reply with either a Native Client or Web "
      L"Client URI value.\n";
  return decision;
}

LaunchDecision WebRoad(LaunchDecision decision) {
  // Both callers reach here only with uriQorWebClient present.
  if (IsWebAddress(*decision.members.uriQorWebClient)) {
    decision.road = ROAD_WEB;
  } else {
    decision.road = ROAD_WEB_REFUSED;
    decision.text =
        L"Web Client launch is not possible because the Web Client URI is not an http or https "
        L"address.\n";
  }
  return decision;
}

LaunchDecision DecideJsonReply(LaunchDecision decision, bool preferWebClient) {
  const LaunchReplyMembers& m = decision.members;
  // Tested first, so a launchType of 1 ends as reused even when the reply carries addresses or
  // -web is given.
  if (m.launchType == 1) {
    decision.road = ROAD_REUSED;
    decision.text.Format(L"Reusing compatible session %s.  No new session will be launched.\n",
                         EscapeControls(m.id.value_or(CWString())));
    return decision;
  }
  // Without a native link the web address is taken whatever preferWebClient says; only with both
  // absent is there nothing to launch.
  if (!m.uriQorLauncher) {
    if (m.uriQorWebClient) return WebRoad(std::move(decision));
    return NoAddress(std::move(decision));
  }
  if (m.uriQorWebClient && preferWebClient) return WebRoad(std::move(decision));
  // Reached under -web only when there is no web address: launchType 0 is refused, any other type
  // falls through to the native roads.
  if (preferWebClient && m.launchType == 0) {
    decision.road = ROAD_NATIVE_REQUIRED;
    decision.text = L"Web Client launch is not possible because session requires Native Client.\n";
    return decision;
  }
  // "selectnodegroup" contains "selectnode", so the group test must come first; the link text wins
  // over launchType, e.g. type 2 with "selectnode" in the link gives the node list.
  if (m.launchType == 4 || Holds(m.uriQorLauncher, L"selectnodegroup")) {
    decision.road = ROAD_NODE_GROUP_LIST;
  } else if (m.launchType == 3 || Holds(m.uriQorLauncher, L"selectnode")) {
    decision.road = ROAD_NODE_LIST;
  } else if (m.launchType == 2 || Holds(m.uriQorLauncher, L"selectsession")) {
    decision.road = ROAD_REUSE_LIST;
  } else {
    decision.road = ROAD_LINK;
  }
  return decision;
}

}  // namespace

// Only the object's direct children are visited; each is tested against every name, so a null
// object returns the defaults and nested members are never read.
LaunchReplyMembers ReadLaunchReplyMembers(const cJSON* object) {
  LaunchReplyMembers m;
  if (object == nullptr) return m;
  for (const cJSON* item = object->child; item != nullptr; item = item->next) {
    ReadNumber(item, "state", m.state);
    ReadNumber(item, "sharingState", m.sharingState);
    ReadNumber(item, "launchType", m.launchType);
    ReadText(item, "profileId", m.profileId);
    ReadText(item, "ip", m.ip);
    ReadText(item, "created", m.created);
    ReadText(item, "Id", m.id);
    ReadText(item, "uriQorLauncher", m.uriQorLauncher);
    ReadText(item, "uriQorWebClient", m.uriQorWebClient);
    ReadText(item, "launchCmdLine", m.launchCmdLine);
    // A pointer into the parsed tree, valid only while LaunchDecision::parsed still holds it.
    if (NameIs(item, "sessions") && cJSON_IsArray(item)) m.sessions = item;
  }
  return m;
}

LaunchDecision DecideLaunchReply(long httpStatus, const char* body, size_t length,
                                 bool preferWebClient, bool autoRegister) {
  LaunchDecision decision;
  // A null body and text that is not JSON both leave parsed empty; json is then false and code,
  // message and members keep their defaults.
  if (body != nullptr) decision.parsed.reset(cJSON_ParseWithLength(body, length));
  decision.json = decision.parsed != nullptr;
  if (decision.json) {
    decision.code = ReadJsonCodeMessage(decision.parsed.get(), decision.message);
    decision.members = ReadLaunchReplyMembers(decision.parsed.get());
  }

  // Checked before the status, so with -autoregister every 403 leads to registration unless its
  // JSON says code 1 with ProfileAccessDenied, in any case.
  if (autoRegister && httpStatus == 403 &&
      !(decision.code == 1 && decision.message.CompareNoCase(L"ProfileAccessDenied") == 0)) {
    decision.road = ROAD_AUTO_REGISTER;
    return decision;
  }
  if (httpStatus != 200) {
    decision.road = ROAD_FAILED;
    // Three forms: the JSON code and message; code 0 with the raw body, its controls escaped; or,
    // with no body, the status number and its standard text.
    if (decision.json) {
      decision.text.Format(
          L"Launcher's server request failed.  Error code %d (%d)\nServer reply: %s\n",
          decision.code, static_cast<int>(httpStatus), EscapeControls(decision.message));
    } else if (body != nullptr) {
      decision.text.Format(
          L"Launcher's server request failed.  Error code %d (%d)\nServer reply: %s\n", 0,
          static_cast<int>(httpStatus), EscapeControls(Utf8ToWide(std::string(body, length))));
    } else {
      decision.text.Format(L"Launcher's server request failed.  Error code %ld\nServer reply:%s\n",
                           httpStatus, HttpStatusText(static_cast<int>(httpStatus)));
    }
    return decision;
  }
  // Without JSON there is no runtime to start: going on would fetch packages named by nothing.
  if (!decision.json) return NoAddress(std::move(decision));
  return DecideJsonReply(std::move(decision), preferWebClient);
}

// Resume and join are searched apart, so a command line holding both sets resuming and may also
// set joinRefused; alreadyStarted needs neither, e.g. no launchCmdLine but profileId, ip and
// created all present.
LinkedOutcome DecideLinkedOutcome(const LaunchReplyMembers& m) {
  LinkedOutcome outcome;
  outcome.resuming = Holds(m.launchCmdLine, L"-resume");
  const bool joining = Holds(m.launchCmdLine, L"-join");
  // Absent numbers read 0, so a reply without sharingState counts as sharing state 0 here.
  outcome.joinRefused = joining && m.sharingState == 0 && m.state == 3;
  outcome.alreadyStarted = !outcome.resuming && !joining && m.profileId && m.ip && m.created;
  return outcome;
}
