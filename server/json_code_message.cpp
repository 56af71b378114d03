// Reads the code and message of a JSON error reply.
#include "server/json_code_message.h"

namespace {

// Members without a name, such as array elements, never match. Names compare ignoring case, so
// "Code" counts.
bool IsNamed(const cJSON* item, const wchar_t* name) {
  return item->string != nullptr && CWString(item->string).CompareNoCase(name) == 0;
}

}  // namespace

int ReadJsonCodeMessage(const cJSON* object, CWString& message) {
  if (object == nullptr) return 0;
  const cJSON* code = object->child;
  while (code != nullptr && !IsNamed(code, L"code")) code = code->next;
  if (code == nullptr) return 0;
  const cJSON* next = code->next;
  // The message is read only when it directly follows "code". A "message" before "code", or
  // further after it, is ignored.
  if (next != nullptr && IsNamed(next, L"message")) {
    message.clear();
    if (cJSON_IsString(next) && next->valuestring != nullptr) message.AssignUtf8(next->valuestring);
  }
  // A "code" given as a string, such as "42", yields 0.
  return cJSON_IsNumber(code) ? code->valueint : 0;
}
