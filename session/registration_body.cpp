// Building the registration body and reading the registered user from its reply.
#include "session/registration_body.h"

#include "server/cjson_handles.h"

namespace {

// Leaves `out` as it was when the member is missing or not a string; cJSON_GetObjectItem matches
// the name without regard to case.
void ReadText(const cJSON* reply, const char* name, CWString& out) {
  const cJSON* member = cJSON_GetObjectItem(reply, name);
  if (cJSON_IsString(member)) out = CWString(Utf8ToWide(member->valuestring));
}

}  // namespace

// Every failed allocation yields the empty string, never a partial body.
std::string BuildRegistrationBody(const CWString& fullName, const CWString& email) {
  JsonPtr body(cJSON_CreateObject());
  if (!body) return std::string();
  if (!fullName.empty() &&
      cJSON_AddStringToObject(body.get(), "fullName", WideToUtf8(fullName).c_str()) == nullptr) {
    return std::string();
  }
  if (!email.empty() &&
      cJSON_AddStringToObject(body.get(), "email", WideToUtf8(email).c_str()) == nullptr) {
    return std::string();
  }
  // cJSON_Print indents its output and allocates it, so the text is copied and the buffer is freed
  // with cJSON_free.
  char* printed = cJSON_Print(body.get());
  if (printed == nullptr) return std::string();
  std::string text = printed;
  cJSON_free(printed);
  return text;
}

bool ReadRegistrationReply(const cJSON* reply, RegisteredUser& user) {
  ReadText(reply, "login", user.login);
  ReadText(reply, "name", user.name);
  ReadText(reply, "email", user.email);
  return user.login.size() >= 2;  // wide text: code points
}
