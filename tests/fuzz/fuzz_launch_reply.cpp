// Invariants of a launch reply read and routed: the first byte picks the HTTP status and the
// -web and -autoregister flags, the rest is the reply.
#include <cjson/cJSON.h>

#include <string>

#include "server/cjson_handles.h"
#include "server/json_code_message.h"
#include "session/launch_reply.h"
#include "tests/fuzz/fuzz_targets.h"

namespace {

constexpr long kStatuses[] = {200, 200, 200, 200, 403, 404, 500, 302};

bool StartsWithNoCase(const CWString& text, const wchar_t* prefix) {
  for (size_t i = 0; prefix[i] != L'\0'; ++i) {
    if (i >= text.size()) return false;
    const wchar_t c = text[i];
    if ((c >= L'A' && c <= L'Z' ? c - L'A' + L'a' : c) != prefix[i]) return false;
  }
  return true;
}

bool HasCodeMember(const cJSON* object) {
  for (const cJSON* item = object->child; item != nullptr; item = item->next) {
    if (item->string != nullptr && CWString(item->string).CompareNoCase(L"code") == 0) return true;
  }
  return false;
}

// Every road has what it needs of the reply.
void CheckRoad(const LaunchDecision& d, long status, bool web, bool autoRegister) {
  const LaunchReplyMembers& m = d.members;
  switch (d.road) {
    case ROAD_AUTO_REGISTER:
      FUZZ_CHECK(autoRegister && status == 403);
      break;
    case ROAD_FAILED:
      FUZZ_CHECK(status != 200 && !d.text.empty());
      break;
    case ROAD_REUSED:
      FUZZ_CHECK(d.json && m.launchType == 1);
      break;
    case ROAD_NO_ADDRESS:
      FUZZ_CHECK(status == 200 && !m.uriQorLauncher && !m.uriQorWebClient);
      break;
    case ROAD_WEB:
      FUZZ_CHECK(m.uriQorWebClient);
      FUZZ_CHECK(StartsWithNoCase(*m.uriQorWebClient, L"http://") ||
                 StartsWithNoCase(*m.uriQorWebClient, L"https://"));
      FUZZ_CHECK(!m.uriQorLauncher || web);
      break;
    case ROAD_WEB_REFUSED:
      FUZZ_CHECK(m.uriQorWebClient && !d.text.empty());
      break;
    case ROAD_NATIVE_REQUIRED:
      FUZZ_CHECK(web && m.uriQorLauncher && m.launchType == 0);
      break;
    case ROAD_NODE_GROUP_LIST:
    case ROAD_NODE_LIST:
    case ROAD_REUSE_LIST:
    case ROAD_LINK:
      FUZZ_CHECK(m.uriQorLauncher);
      break;
  }
  // Text from the reply is escaped: no control character but the line ends of the texts.
  for (const wchar_t c : d.text) FUZZ_CHECK(c == L'\n' || c >= 0x20);
}

}  // namespace

void FuzzLaunchReply(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return;
  const long status = kStatuses[data[0] & 7];
  const bool web = (data[0] & 8) != 0;
  const bool autoRegister = (data[0] & 16) != 0;
  const char* body = reinterpret_cast<const char*>(data + 1);
  const size_t length = size - 1;

  const LaunchDecision first = DecideLaunchReply(status, body, length, web, autoRegister);
  const LaunchDecision second = DecideLaunchReply(status, body, length, web, autoRegister);
  FUZZ_CHECK(first.road == second.road && first.text == second.text && first.code == second.code &&
             first.message == second.message);
  CheckRoad(first, status, web, autoRegister);
  const LinkedOutcome outcome = DecideLinkedOutcome(first.members);
  FUZZ_CHECK(!(outcome.alreadyStarted && outcome.resuming));

  // The message is touched only when the reply has a "code" member.
  const JsonPtr json(cJSON_ParseWithLength(body, length));
  if (json) {
    CWString message = L"unchanged";
    ReadJsonCodeMessage(json.get(), message);
    if (!HasCodeMember(json.get())) FUZZ_CHECK(message == L"unchanged");
  }
}
