// The registration body for each set of names, and which replies register the user.
#include "session/registration_body.h"

#include <gtest/gtest.h>

#include <string>

#include "server/cjson_handles.h"

namespace {

// A member appears only when its name is non-empty, in tab-indented form; é is written as UTF-8
// and quotes are escaped.
TEST(RegistrationBodyTest, MembersOnlyWhenGiven) {
  const struct {
    std::wstring fullName;
    std::wstring email;
    std::string body;
  } cases[] = {
      {L"", L"", "{\n}"},
      {L"A", L"", "{\n\t\"fullName\":\t\"A\"\n}"},
      {L"", L"e@x", "{\n\t\"email\":\t\"e@x\"\n}"},
      {L"A", L"e", "{\n\t\"fullName\":\t\"A\",\n\t\"email\":\t\"e\"\n}"},
      {L"Jos\u00e9 \"A\"", L"e",
       "{\n\t\"fullName\":\t\"Jos\xc3\xa9 \\\"A\\\"\",\n\t\"email\":\t\"e\"\n}"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(BuildRegistrationBody(CWString(c.fullName), CWString(c.email)), c.body);
  }
}

// A reply registers only when login is a string of two characters; é counts as one, and the key
// LOGIN also matches. A login or name that is not a string leaves that field empty, a repeated key
// keeps its first value, and an array registers nothing.
TEST(RegistrationBodyTest, RegisteredOnlyWithALoginOfTwoCharacters) {
  const struct {
    const char* reply;
    bool registered;
    std::wstring login;
    std::wstring name;
    std::wstring email;
  } cases[] = {
      {R"({"login":"ab","name":"A B","email":"e"})", true, L"ab", L"A B", L"e"},
      {R"({"login":"a","name":"A"})", false, L"a", L"A", L""},
      {R"({"LOGIN":"\u00e9\u00e9"})", true, L"\u00e9\u00e9", L"", L""},
      {R"({"login":"\u00e9"})", false, L"\u00e9", L"", L""},
      {R"({"login":12,"name":"n"})", false, L"", L"n", L""},
      {R"({"login":"ab","name":5})", true, L"ab", L"", L""},
      {R"({"login":"ab","login":"x"})", true, L"ab", L"", L""},
      {"[]", false, L"", L"", L""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reply);
    // JsonPtr owns the parsed tree, and user starts empty for each case.
    JsonPtr reply(cJSON_Parse(c.reply));
    RegisteredUser user;
    EXPECT_EQ(ReadRegistrationReply(reply.get(), user), c.registered);
    EXPECT_EQ(user.login, c.login);
    EXPECT_EQ(user.name, c.name);
    EXPECT_EQ(user.email, c.email);
  }
}

}  // namespace
