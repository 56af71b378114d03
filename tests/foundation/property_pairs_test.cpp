// Property bags: argument parsing, typed look-ups, merging and expansion.
#include "foundation/property_pairs.h"

#include <gtest/gtest.h>

namespace {

using Pairs = std::vector<CPropertyPairs::Pair>;

// Parses on a fresh bag with the given mode and name rule, and expects the parse to return 0. The
// last two arguments default to mode 1 with unique names.
Pairs ParsedLine(const wchar_t* line, unsigned parseMode = 1, int uniqueNames = 1) {
  CPropertyPairs bag;
  bag.parseMode = parseMode;
  bag.uniqueNames = uniqueNames;
  EXPECT_EQ(bag.ParseCommandLine(line), 0);
  return bag.pairs;
}

// Mode 0 only splits the line: each argument is named ARG_ and its position. Two separators in a
// row, or one at either end, produce an empty argument. Inside quotes, a doubled quote gives one
// literal quote. In a\"b c the quote opens a quoted span, so the backslash stays and the space is
// kept. Empty and null lines both give one empty ARG_0.
TEST(PropertyPairsTest, SplitsCommandLines) {
  const struct {
    const wchar_t* line;
    Pairs pairs;
  } cases[] = {
      {LR"("/opt/My Apps/app" "%1")", {{L"ARG_0", L"/opt/My Apps/app"}, {L"ARG_1", L"%1"}}},
      {L"a  b", {{L"ARG_0", L"a"}, {L"ARG_1", L""}, {L"ARG_2", L"b"}}},
      {L" a\t", {{L"ARG_0", L""}, {L"ARG_1", L"a"}, {L"ARG_2", L""}}},
      {LR"(say" ""hi"" "there)", {{L"ARG_0", LR"(say "hi" there)"}}},
      {LR"(a\"b c)", {{L"ARG_0", LR"(a\b c)"}}},
      {L"", {{L"ARG_0", L""}}},
      {nullptr, {{L"ARG_0", L""}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ParsedLine(c.line, 0), c.pairs) << (c.line ? c.line : L"(null)");
  }
}

TEST(PropertyPairsTest, ParseModesAndNames) {
  // Each argument's position counts named pairs too, so "-word" is ARG_3 after "key" took position
  // 2. Spaces around "=" are trimmed from "key = value".
  const wchar_t* line = LR"(/dC:\temp x/y "key = value" -word /v a=1 a=2)";
  const struct {
    unsigned mode;
    int unique;
    Pairs pairs;
  } cases[] = {
      {0,
       1,
       {{L"ARG_0", LR"(/dC:\temp)"},
        {L"ARG_1", L"x/y"},
        {L"key", L"value"},
        {L"ARG_3", L"-word"},
        {L"ARG_4", L"/v"},
        {L"a", L"2"}}},
      {1,
       1,
       {{L"SLASH_d", LR"(C:\temp)"},
        {L"SLASH_y", L"1"},
        {L"key", L"value"},
        {L"ARG_3", L"-word"},
        {L"SLASH_v", L"4"},
        {L"a", L"2"}}},
      {2,
       1,
       {{L"SLASH_dC:\\temp", L"0"},
        {L"SLASH_y", L"1"},
        {L"key", L"value"},
        {L"ARG_3", L"-word"},
        {L"SLASH_v", L"4"},
        {L"a", L"2"}}},
      {3,
       0,
       {{L"SLASH_dC:\\temp", L"0"},
        {L"SLASH_y", L"1"},
        {L"key", L"value"},
        {L"SLASH_word", L"3"},
        {L"SLASH_v", L"4"},
        {L"a", L"1"},
        {L"a", L"2"}}},
  };
  for (const auto& c : cases) EXPECT_EQ(ParsedLine(line, c.mode, c.unique), c.pairs) << c.mode;

  CPropertyPairs duplicates;
  duplicates.uniqueNames = 0;
  duplicates.ParseCommandLine(L"a=1 a=2");
  CWString value;
  // With duplicate names GetValue finds the first pair. It returns the value's length, which is 1
  // for "1".
  EXPECT_EQ(duplicates.GetValue(L"a", value), 1);
  EXPECT_EQ(value, L"1");
}

TEST(PropertyPairsTest, ArgumentArraysAndStringLists) {
  CPropertyPairs bag;
  std::vector<CWString> out;
  // An empty argument set is rejected with 1627, whether the count is zero or the array is null.
  EXPECT_EQ(bag.ToStringArray(0, nullptr, out), 1627);
  const wchar_t* args[] = {L"first", nullptr, L"q=\"quoted\""};
  EXPECT_EQ(bag.ParseArgs(0, args), 1627);
  EXPECT_EQ(bag.ParseArgs(1, nullptr), 1627);
  bag.stripQuotes = 1;
  // A null array element becomes an empty ARG_1. stripQuotes removes the quotes around "quoted".
  EXPECT_EQ(bag.ParseArgs(3, args), 0);
  EXPECT_EQ(bag.pairs, (Pairs{{L"ARG_0", L"first"}, {L"ARG_1", L""}, {L"q", L"quoted"}}));

  CPropertyPairs quotes;
  quotes.stripQuotes = 1;
  // A lone quote strips to an empty value, but "x with only an opening quote keeps it.
  quotes.ParseArgumentList(std::vector<CWString>{L"one=\"", L"two=\"x"});
  EXPECT_EQ(quotes.pairs, (Pairs{{L"one", L""}, {L"two", L"\"x"}}));

  CPropertyPairs list;
  // Items with no "=" or with an empty name are skipped, and null ends the list. Names keep their
  // spaces ("A ", " B") while values are trimmed (" 1 " gives "1").
  const wchar_t* items[] = {L"A = 1 ", L"noequals", L"=skipped", L" B=2", nullptr};
  EXPECT_EQ(list.ParseStringList(items), 0);
  EXPECT_EQ(list.pairs, (Pairs{{L"A ", L"1"}, {L" B", L"2"}}));
}

TEST(PropertyPairsTest, TypedLookUps) {
  CPropertyPairs bag;
  const struct {
    const wchar_t* value;
    int asInt;
    int asBool;
    int isZero;
  } cases[] = {
      {L"1", 1, 1, 0},
      {L"2", 2, 1, 0},
      {L"Y", 0, 1, 1},
      {L"y", 0, 1, 1},
      {L"0", 0, 0, 1},
      {L"-1", -1, 0, 0},
      {L"N", 0, 0, 1},
      {L"yes", 0, 0, 1},
      {L"true", 0, 0, 1},
      {L" 42x", 42, 1, 0},
      {L"4294967296", 2147483647, 1, 0},
      {L"-4294967296", -2147483647 - 1, 0, 0},
  };
  // GetInt reads a leading integer after whitespace and clamps it to int range. GetBool is true
  // for "Y", "y" or a positive number, but not for "yes" or "true". GetIsZero is true exactly when
  // the parsed integer is 0. Set replaces the single "v" pair each time.
  for (const auto& c : cases) {
    bag.Set(L"v", c.value);
    int asInt = 7, asBool = 7, isZero = 7;
    EXPECT_TRUE(bag.GetInt(L"v", asInt));
    EXPECT_TRUE(bag.GetBool(L"v", asBool));
    EXPECT_TRUE(bag.GetIsZero(L"v", isZero));
    EXPECT_EQ(asInt, c.asInt) << c.value;
    EXPECT_EQ(asBool, c.asBool) << c.value;
    EXPECT_EQ(isZero, c.isZero) << c.value;
  }

  bag.Add(L"empty", L"");
  bag.Add(L"empty", L"later");
  int untouched = 7;
  // The first "empty" pair has an empty value, so GetBool fails and leaves its output alone, even
  // though a later pair holds "later".
  EXPECT_FALSE(bag.GetBool(L"empty", untouched));
  EXPECT_FALSE(bag.GetInt(L"absent", untouched));
  EXPECT_EQ(untouched, 7);
  EXPECT_FALSE(bag.HasValue(L"empty"));
  EXPECT_FALSE(bag.HasValue(L"V"));
  EXPECT_TRUE(bag.HasValueNoCase(L"V"));
  EXPECT_FALSE(bag.HasValue(L""));
  CWString value = L"stale";
  // A failed case-sensitive look-up clears the output and returns 0. Passing true ignores case and
  // finds "v", whose last value "-4294967296" has 11 characters.
  EXPECT_EQ(bag.GetValue(L"V", value), 0);
  EXPECT_EQ(value, L"");
  EXPECT_EQ(bag.GetValue(L"V", value, true), 11);
}

TEST(PropertyPairsTest, MergeAndSet) {
  CPropertyPairs bag;
  bag.Add(L"a", L"1");
  // Set with an empty name appends each time instead of replacing, so both e1 and e2 stay.
  bag.Set(L"", L"e1");
  bag.Set(L"", L"e2");
  CPropertyPairs other;
  other.Add(L"A", L"x");
  other.Add(L"b", L"2");
  other.Add(L"", L"e3");
  other.Add(L"b", L"3");

  CPropertyPairs keep = bag;
  // Not overwriting, with names compared ignoring case: "A" counts as "a" and is skipped, and the
  // first "b" is added, so "b"=3 is then skipped. Pairs with an empty name are always appended.
  keep.Merge(other, false, true);
  EXPECT_EQ(keep.pairs,
            (Pairs{{L"a", L"1"}, {L"", L"e1"}, {L"", L"e2"}, {L"b", L"2"}, {L"", L"e3"}}));
  CPropertyPairs overwrite = bag;
  // Overwriting, with case-sensitive names: "A" is new, and "b"=3 replaces the "b"=2 just added.
  // The empty-named pair is still appended.
  overwrite.Merge(other, true, false);
  EXPECT_EQ(
      overwrite.pairs,
      (Pairs{{L"a", L"1"}, {L"", L"e1"}, {L"", L"e2"}, {L"A", L"x"}, {L"b", L"3"}, {L"", L"e3"}}));
  EXPECT_EQ(overwrite.Count(), 6);
  overwrite.Merge(overwrite, true, false);
  EXPECT_EQ(overwrite.Count(), 9);  // only the three empty names come again
}

TEST(PropertyPairsTest, Expansion) {
  CPropertyPairs bag;
  bag.Add(L"A", L"%B%x");
  bag.Add(L"B", L"1");
  bag.Add(L"C", L"%D%");
  bag.Add(L"D", L"%C%");
  const struct {
    int passes;
    const wchar_t* text;
    const wchar_t* expanded;
  } cases[] = {
      {3, L"%A%", L"1x"},
      {1, L"%A%", L"%B%x"},
      {0, L"%A%", L"%B%x"},
      {-1, L"%A%", L"%A%"},
      {3, L"%a%-%b%", L"1x-1"},
      {1, L"100%%", L"100%"},
      {1, L"50% done", L"50% done"},
      {1, L"%unknown%B%", L"%unknown%B%"},
      {1, L"%unknown%%B%", L"%unknown%1"},
      {3, L"%C%", L"%D%"},
      {4, L"%C%", L"%C%"},
  };
  for (const auto& c : cases) {
    bag.expansionPasses = c.passes;
    EXPECT_EQ(bag.ExpandAll(c.text), c.expanded) << c.passes << " " << c.text;
  }
}

TEST(PropertyPairsTest, ExpandsManyReferencesInOnePass) {
  CPropertyPairs bag;
  bag.Add(L"x", L"y");
  CWString text;
  // One Expand call replaces all 100000 references.
  for (int i = 0; i < 100000; ++i) text.append(L"%x%");
  EXPECT_EQ(bag.Expand(text), CWString(100000, L'y'));
}

}  // namespace
