// Session list items: which survive a join or resume filter, and how each mode reads one.
#include "session/session_rows.h"

#include <gtest/gtest.h>

#include <string>

#include "server/cjson_handles.h"
#include "tests/support/log_capture.h"

namespace {

std::string Compact(const cJSON* json) {
  char* text = cJSON_PrintUnformatted(json);
  std::string out = text != nullptr ? text : "";
  cJSON_free(text);
  return out;
}

struct FilterCase {
  const char* name;
  const char* list;
  bool join;
  bool resume;
  const char* kept;
};

TEST(SessionRowsTest, FilterKeepsQualifyingItemsInOrder) {
  const FilterCase cases[] = {
      {"join: removals do not skip the next item",
       R"([{"id":"A"},{"id":"B"},)"
       R"({"id":"C","status":2,"sharingState":1}])",
       true, false, R"([{"id":"C","status":2,"sharingState":1}])"},
      {"resume: status 3 whatever the sharing",
       R"([{"id":"A","status":3,"sharingState":0},{"id":"B","status":2}])", false, true,
       R"([{"id":"A","status":3,"sharingState":0}])"},
      {"join: status 2-4 with sharing 1",
       R"([{"id":"A","status":4,"sharingState":1},{"id":"B","status":3,"sharingState":0},)"
       R"({"id":"C","status":5,"sharingState":1},{"id":"D","status":1,"sharingState":1}])",
       true, false, R"([{"id":"A","status":4,"sharingState":1}])"},
      {"either test with both flags",
       R"([{"id":"A","status":3},{"id":"B","status":2,"sharingState":1},{"id":"C","status":2}])",
       true, true, R"([{"id":"A","status":3},{"id":"B","status":2,"sharingState":1}])"},
      {"names in any case, numbers truncated", R"([{"STATUS":3.9},{"Status":"3"}])", false, true,
       R"([{"STATUS":3.9}])"},
      {"the first of duplicate members counts",
       R"([{"status":3,"status":1},{"status":1,"status":3}])", false, true,
       R"([{"status":3,"status":1}])"},
      {"everything removed", R"([{"id":"A"}])", true, true, "[]"},
  };
  for (const FilterCase& c : cases) {
    SCOPED_TRACE(c.name);
    JsonPtr list(cJSON_Parse(c.list));
    ASSERT_NE(list, nullptr);
    FilterSessionList(list.get(), c.join, c.resume);
    JsonPtr expected(cJSON_Parse(c.kept));
    EXPECT_EQ(Compact(list.get()), Compact(expected.get()));
  }
}

struct RowCase {
  const char* name;
  const char* item;
  int mode;
  int result;
  std::wstring logged;
};

TEST(SessionRowsTest, ModesAndSkipTexts) {
  const std::string full =
      R"({"id":"s1","userName":"u","display":2,"status":3,"sharingState":1,"node":"n1",)"
      R"("suspendDescription":"d","profileName":"p","lastSuspended":"l","startTimestamp":"t"})";
  const RowCase cases[] = {
      {"join, all members", full.c_str(), SESSION_ROW_JOIN, 1, L""},
      {"no id", R"({"id":5,"userName":"u"})", SESSION_ROW_REPLY, -1,
       L"Invalid id value in SelectNode json. Skipping Shared Session Item\n"},
      {"join without userName", R"({"id":"s\u001b"})", SESSION_ROW_JOIN, -1,
       L"Invalid userName value in SelectShared json. Skipping Shared Session Item s\\x1B\n"},
      {"resume without userName", R"({"id":"s"})", SESSION_ROW_RESUME, 1, L""},
      {"join, display a text", R"({"id":"s","userName":"u","display":"2"})", SESSION_ROW_JOIN, -1,
       L"Invalid display value in SelectShared json. Skipping Shared Session Item s\n"},
      {"join without status", R"({"id":"s","userName":"u","display":2})", SESSION_ROW_JOIN, -1,
       L"Invalid status value in SelectShared json. Skipping Shared Session Item s\n"},
      {"join without sharingState", R"({"id":"s","userName":"u","display":2,"status":3})",
       SESSION_ROW_JOIN, -1,
       L"Invalid sharingState value in SelectShared json. Skipping Shared Session Item s\n"},
      {"join, not sharing", R"({"id":"s","userName":"u","display":2,"status":3,"sharingState":0})",
       SESSION_ROW_JOIN, -1,
       L"Skipping Shared Session Item s - join not possible due to sharingState = "
       L"'Stopped/Not Sharing'\n"},
      {"reply, not sharing", R"({"id":"s","sharingState":0})", SESSION_ROW_REPLY, 1, L""},
  };
  for (const RowCase& c : cases) {
    SCOPED_TRACE(c.name);
    qortest::LogCapture log(::testing::TempDir() + "session_rows_" +
                            std::to_string(reinterpret_cast<uintptr_t>(&c)) + ".log");
    JsonPtr item(cJSON_Parse(c.item));
    SessionRow row;
    EXPECT_EQ(ParseSessionRow(item.get(), c.mode, row), c.result);
    EXPECT_EQ(log.Take(), c.logged);
  }
  SessionRow none;
  EXPECT_EQ(ParseSessionRow(nullptr, SESSION_ROW_JOIN, none), 0);
}

TEST(SessionRowsTest, ReadsMembersAndNodeForms) {
  JsonPtr item(
      cJSON_Parse(R"({"ID":"s1","username":"Jos\u00e9","display":7.8,"status":3,"sharingState":1,)"
                  R"("node":{"hostname":"h1"},"suspendDescription":"d","profileName":"p",)"
                  R"("lastSuspended":"l","startTimestamp":"t"})"));
  SessionRow row;
  ASSERT_EQ(ParseSessionRow(item.get(), SESSION_ROW_JOIN, row), 1);
  EXPECT_EQ(row.id, L"s1");
  EXPECT_EQ(row.userName, L"Jos\u00e9");
  EXPECT_EQ(row.display, 7);
  EXPECT_EQ(row.status, 3);
  EXPECT_EQ(row.sharingState, 1);
  EXPECT_EQ(row.node, L"h1");
  EXPECT_EQ(row.suspendDescription, L"d");
  EXPECT_EQ(row.profileName, L"p");
  EXPECT_EQ(row.lastSuspended, L"l");
  EXPECT_EQ(row.startTimestamp, L"t");

  const std::pair<const char*, std::wstring> nodes[] = {
      {R"({"id":"s","node":"n"})", L"n"},
      {R"({"id":"s","node":""})", L"-"},
      {R"({"id":"s","node":{"host":"h"}})", L"-"},
      {R"({"id":"s","node":{"hostname":5}})", L"-"},
      {R"({"id":"s"})", L"-"},
  };
  for (const auto& [text, node] : nodes) {
    SCOPED_TRACE(text);
    JsonPtr one(cJSON_Parse(text));
    SessionRow read;
    ASSERT_EQ(ParseSessionRow(one.get(), SESSION_ROW_RESUME, read), 1);
    EXPECT_EQ(read.node, node);
  }
}

}  // namespace
