// Reading "code" and the "message" that directly follows it from JSON error replies.
#include "server/json_code_message.h"

#include <gtest/gtest.h>

namespace {

TEST(ReadJsonCodeMessage, CodeAndTheMessageRightAfterIt) {
  struct Case {
    const char* json;
    int code;
    const wchar_t* message;  // "unchanged" when the message is left as it was
  };
  const Case cases[] = {
      {R"({"code":1,"message":"ProfileAccessDenied"})", 1, L"ProfileAccessDenied"},
      {R"({"CODE":7,"Message":"Gr\u00fc\u00dfe"})", 7, L"Grüße"},
      {R"({"code":1,"other":2,"message":"x"})", 1, L"unchanged"},
      {R"({"message":"x","code":1})", 1, L"unchanged"},
      {R"({"code":"1","message":"x"})", 0, L"x"},
      {R"({"code":3,"message":5})", 3, L""},
      {R"({"error":{"code":1,"message":"x"}})", 0, L"unchanged"},
      {R"({"code":2,"code":4,"message":"y"})", 2, L"unchanged"},
  };
  for (const Case& c : cases) {
    cJSON* json = cJSON_Parse(c.json);
    ASSERT_NE(json, nullptr) << c.json;
    CWString message(L"unchanged");
    EXPECT_EQ(ReadJsonCodeMessage(json, message), c.code) << c.json;
    EXPECT_EQ(message, c.message) << c.json;
    cJSON_Delete(json);
  }
}

}  // namespace
