// Filtering session lists and reading their items.
#include "session/session_rows.h"

#include "foundation/control_escaping.h"
#include "foundation/log_write.h"

namespace {

// The only status a resume list keeps; a join list also admits it, since it lies within 2 to 4.
constexpr int kStatusSuspended = 3;

// A missing member, or one that is not a number, reads as 0, so it can never match status 3 or
// sharing state 1.
int NumberMember(const cJSON* item, const char* name) {
  const cJSON* member = cJSON_GetObjectItem(item, name);
  return cJSON_IsNumber(member) ? member->valueint : 0;
}

// Status 3 with sharingState 0 qualifies only when `resume`; status 2 with sharingState 1 only
// when `join`; status 5 never does.
bool Qualifies(const cJSON* item, bool join, bool resume) {
  const int status = NumberMember(item, "status");
  if (resume && status == kStatusSuspended) return true;
  return join && status >= 2 && status <= 4 && NumberMember(item, "sharingState") == 1;
}

// The member's text when it is a string.
bool ReadText(const cJSON* item, const char* name, CWString& out) {
  // On failure `out` keeps what it held, so a row reused across items may carry an earlier item's
  // value.
  const cJSON* member = cJSON_GetObjectItem(item, name);
  if (!cJSON_IsString(member)) return false;
  out = CWString(Utf8ToWide(member->valuestring));
  return true;
}

// Like ReadText, a member that is missing or not a number leaves `out` unchanged.
bool ReadNumber(const cJSON* item, const char* name, int& out) {
  const cJSON* member = cJSON_GetObjectItem(item, name);
  if (!cJSON_IsNumber(member)) return false;
  out = member->valueint;
  return true;
}

// "node" is a host name, or an object whose "hostname" is one; "-" when there is none.
CWString ReadNode(const cJSON* item) {
  CWString node;
  const cJSON* member = cJSON_GetObjectItem(item, "node");
  if (cJSON_IsString(member)) {
    node = CWString(Utf8ToWide(member->valuestring));
  } else if (cJSON_IsObject(member)) {
    ReadText(member, "hostname", node);
  }
  // An empty host name string, or an object without a string "hostname", also ends as "-".
  if (node.empty()) node = L"-";
  return node;
}

// Gives -1 so that ParseSessionRow can return it directly as its skipped result.
int Skip(const wchar_t* format, const CWString& id) {
  Log(1, format, EscapeControls(id));
  return -1;
}

}  // namespace

void FilterSessionList(cJSON* array, bool join, bool resume) {
  // A null or non-array value leaves everything unchanged.
  if (!cJSON_IsArray(array)) return;
  cJSON* item = array->child;
  while (item != nullptr) {
    cJSON* next = item->next;  // saved before the item may leave the array
    // Detaching first unlinks the item so that deleting it frees only that item and its children,
    // not its siblings.
    if (!Qualifies(item, join, resume)) cJSON_Delete(cJSON_DetachItemViaPointer(array, item));
    item = next;
  }
}

int ParseSessionRow(const cJSON* item, int mode, SessionRow& row) {
  // A null item means the list is exhausted, so the result is 0 and nothing is logged.
  if (item == nullptr) return 0;
  // The id is required in every mode; this message has no id to name, unlike the later skips.
  if (!ReadText(item, "id", row.id)) {
    Log(1, L"%s", L"Invalid id value in SelectNode json. Skipping Shared Session Item\n");
    return -1;
  }
  // Only join mode makes userName, display, status and sharingState required; resume and reply
  // modes read whatever is present.
  const bool join = mode == SESSION_ROW_JOIN;
  if (!ReadText(item, "userName", row.userName) && join) {
    return Skip(L"Invalid userName value in SelectShared json. Skipping Shared Session Item %s\n",
                row.id);
  }
  if (!ReadNumber(item, "display", row.display) && join) {
    return Skip(L"Invalid display value in SelectShared json. Skipping Shared Session Item %s\n",
                row.id);
  }
  if (!ReadNumber(item, "status", row.status) && join) {
    return Skip(L"Invalid status value in SelectShared json. Skipping Shared Session Item %s\n",
                row.id);
  }
  // The node never causes a skip and is read in every mode.
  row.node = ReadNode(item);
  if (!ReadNumber(item, "sharingState", row.sharingState) && join) {
    return Skip(
        L"Invalid sharingState value in SelectShared json. Skipping Shared Session Item %s\n",
        row.id);
  }
  // Every field was read, but a join to a session that is not sharing is refused; other modes
  // ignore sharingState.
  if (join && row.sharingState == 0) {
    return Skip(
        L"Skipping Shared Session Item %s - join not possible due to sharingState = "
        L"'Stopped/Not Sharing'\n",
        row.id);
  }
  // These optional texts never cause a skip; the function then reports 1.
  ReadText(item, "suspendDescription", row.suspendDescription);
  ReadText(item, "profileName", row.profileName);
  ReadText(item, "lastSuspended", row.lastSuspended);
  ReadText(item, "startTimestamp", row.startTimestamp);
  return 1;
}
