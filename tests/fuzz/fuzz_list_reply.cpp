// Invariants of list replies: session lists filtered and read, registration and error replies
// read, on any bytes.
#include <cjson/cJSON.h>
#include <unistd.h>

#include <cstring>

#include "foundation/log_write.h"
#include "server/cjson_handles.h"
#include "server/json_code_message.h"
#include "session/registration_body.h"
#include "session/session_rows.h"
#include "tests/fuzz/fuzz_targets.h"
#include "tests/fuzz/null_stream.h"

namespace {

// Items compared by their compact print: cJSON_Compare matches duplicate member names wrongly.
bool SameItem(const cJSON* a, const cJSON* b) {
  char* left = cJSON_PrintUnformatted(a);
  char* right = cJSON_PrintUnformatted(b);
  const bool same = left != nullptr && right != nullptr && std::strcmp(left, right) == 0;
  cJSON_free(left);
  cJSON_free(right);
  return same;
}

int Number(const cJSON* item, const char* name) {
  const cJSON* member = cJSON_GetObjectItem(item, name);
  return cJSON_IsNumber(member) ? member->valueint : 0;
}

bool Qualifies(const cJSON* item, bool join, bool resume) {
  const int status = Number(item, "status");
  return (resume && status == 3) ||
         (join && status >= 2 && status <= 4 && Number(item, "sharingState") == 1);
}

// Filters a copy of `list`: kept items qualify and appear in the original's order, a second
// filter removes nothing, and the compact print reads back as an array of the same length.
void CheckFilter(const cJSON* list, bool join, bool resume) {
  JsonPtr copy(cJSON_Duplicate(list, true));
  if (!copy) return;
  FilterSessionList(copy.get(), join, resume);
  const cJSON* original = list->child;
  int kept = 0;
  for (const cJSON* item = copy->child; item != nullptr; item = item->next, ++kept) {
    FUZZ_CHECK(Qualifies(item, join, resume));
    while (original != nullptr && !SameItem(original, item)) original = original->next;
    FUZZ_CHECK(original != nullptr);
    original = original->next;
  }
  FilterSessionList(copy.get(), join, resume);
  FUZZ_CHECK(cJSON_GetArraySize(copy.get()) == kept);
  char* printed = cJSON_PrintUnformatted(copy.get());
  if (printed == nullptr) return;
  const JsonPtr again(cJSON_Parse(printed));
  cJSON_free(printed);
  FUZZ_CHECK(cJSON_IsArray(again.get()) && cJSON_GetArraySize(again.get()) == kept);
}

void CheckRows(const cJSON* list) {
  for (const cJSON* item = list->child; item != nullptr; item = item->next) {
    for (const int mode : {SESSION_ROW_RESUME, SESSION_ROW_JOIN, SESSION_ROW_REPLY}) {
      SessionRow row;
      const int result = ParseSessionRow(item, mode, row);
      FUZZ_CHECK(result >= -1 && result <= 1);
      if (result == 1) FUZZ_CHECK(!row.node.empty());
    }
  }
}

}  // namespace

void FuzzListReply(const std::uint8_t* data, std::size_t size) {
  const int level = g_LogWrite.level;
  g_LogWrite.level = 0;
  {
    NullStream silenced(STDOUT_FILENO);
    const JsonPtr json(cJSON_ParseWithLength(reinterpret_cast<const char*>(data), size));
    if (json) {
      CWString message;
      ReadJsonCodeMessage(json.get(), message);
      RegisteredUser user;
      if (ReadRegistrationReply(json.get(), user)) FUZZ_CHECK(user.login.size() >= 2);
      if (cJSON_IsArray(json.get())) {
        CheckFilter(json.get(), true, false);
        CheckFilter(json.get(), false, true);
        CheckFilter(json.get(), true, true);
        CheckRows(json.get());
      }
    }
  }
  g_LogWrite.level = level;
}
