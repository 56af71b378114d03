// Bracketed item lists: which pairs count as items, and a very long item.
#include "foundation/bracket_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Items = std::vector<std::string>;

TEST(BracketListTest, ItemsBetweenBracketsHoldingNoBracket) {
  const struct {
    const char* text;
    Items items;
  } cases[] = {
      {"[a][b c]", {"a", "b c"}},
      {"x[a]y[]z[b]", {"a", "b"}},
      {"[a[b]]", {"b"}},
      {"no brackets", {}},
      {"", {}},
      {"[", {}},
      {"]a[", {}},
      {"[open [x: y] [tail", {"x: y"}},
      {"[[[z]", {"z"}},
      {"[a]]b][c]", {"a", "c"}},
      {"[Authorization: Bearer t][X-Id: 1]", {"Authorization: Bearer t", "X-Id: 1"}},
  };
  for (const auto& c : cases) EXPECT_EQ(SplitBracketList(c.text), c.items) << c.text;
}

TEST(BracketListTest, LongItemIsTakenWhole) {
  const std::string item(200000, 'x');
  EXPECT_EQ(SplitBracketList("[" + item + "][y]"), (Items{item, "y"}));
  // An unclosed list of many openings is still one pass.
  EXPECT_EQ(SplitBracketList(std::string(200000, '[')), Items{});
}

}  // namespace
