// Dotted versions: parsing, printing back and ordering.
#include "foundation/version_number.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

// format is a printf-style pattern whose %d count matches the number of parts parsed.
struct ParseCase {
  const wchar_t* input;
  bool result;
  const wchar_t* text;
  const wchar_t* format;
};

TEST(VersionNumberTest, ParseTable) {
  const ParseCase cases[] = {
      {L"12.3.0045", true, L"12.3.45", L"%d.%d.%d"},
      {L"1..2", true, L"1", L"%d"},
      {L"1.2.3.4.5", true, L"1.2.3.4", L"%d.%d.%d.%d"},
      {L"7.2-beta", true, L"7.2", L"%d.%d"},
      {L".", false, L"0.0.0.0", L"%d.%d.%d.%d"},
      {L"2", true, L"2", L"%d"},
      {L"2.0", true, L"2.0", L"%d.%d"},
      {L" 1.2", false, L"", L"%d.%d.%d.%d"},
      {L"v1.2", false, L"", L"%d.%d.%d.%d"},
      {L"99999999999.1", true, L"2147483647.1", L"%d.%d"},
      {L"1.99999999999", true, L"1.2147483647", L"%d.%d"},
      {L"1.2.", true, L"1.2", L"%d.%d"},
      {L"..", false, L"0.0.0.0", L"%d.%d.%d.%d"},
  };
  for (const ParseCase& c : cases) {
    VersionNumber version;
    EXPECT_EQ(version.Parse(c.input), c.result) << c.input;
    EXPECT_EQ(version.text, c.text) << c.input;
    EXPECT_EQ(version.format, c.format) << c.input;
  }
}

TEST(VersionNumberTest, FailedParseKeepsParts) {
  VersionNumber version;
  ASSERT_TRUE(version.Parse(L"3.4.5.6"));
  // A null input fails and makes the version empty, yet major and revision keep their earlier
  // values.
  EXPECT_FALSE(version.Parse(nullptr));
  EXPECT_TRUE(version.IsEmpty());
  EXPECT_EQ(version.major, 3);
  EXPECT_EQ(version.revision, 6);
  ASSERT_TRUE(version.Parse(L"3.4"));
  // An empty text also fails, minor keeps 4, and the format goes back to four parts.
  EXPECT_FALSE(version.Parse(L""));
  EXPECT_EQ(version.minor, 4);
  EXPECT_EQ(version.format, L"%d.%d.%d.%d") << "an empty text resets the format";
}

TEST(VersionNumberTest, ParsesItsOwnText) {
  VersionNumber version;
  ASSERT_TRUE(version.Parse(L"12.3.0045"));
  // Parsing from the object's own GetText buffer must still work while that buffer is being
  // rebuilt.
  EXPECT_TRUE(version.Parse(version.GetText()));
  EXPECT_STREQ(version.GetText(), L"12.3.45");
  EXPECT_TRUE(version.Parse(version.text));
  EXPECT_EQ(version.build, 45);
}

TEST(VersionNumberTest, CopyPrintsSameParts) {
  VersionNumber version;
  version.Parse(L"3.1");
  const VersionNumber copy(version);
  EXPECT_STREQ(copy.GetText(), L"3.1");

  VersionNumber empty;
  empty.major = 9;  // parts of an empty version are not carried over
  const VersionNumber emptyCopy(empty);
  EXPECT_TRUE(emptyCopy.IsEmpty());
  EXPECT_EQ(emptyCopy.major, 0);

  // Assignment copies as the copy constructor does.
  VersionNumber assigned;
  assigned.Parse(L"7.7.7.7");
  assigned = empty;
  EXPECT_TRUE(assigned.IsEmpty());
  EXPECT_EQ(assigned.major, 0);
  // With the text made stale, the assignment below can show that the copy rebuilds its text from
  // the parts.
  version.text = L"stale";
  assigned = version;
  EXPECT_STREQ(assigned.GetText(), L"3.1") << "the text is rebuilt from the parts";
}

TEST(VersionNumberTest, Ordering) {
  auto parsed = [](const wchar_t* text) {
    VersionNumber version;
    version.Parse(text);
    return version;
  };
  // Parts compare as numbers, so 9 sorts before 10.
  EXPECT_TRUE(parsed(L"1.9") < parsed(L"1.10"));
  EXPECT_FALSE(parsed(L"1.10") < parsed(L"1.9"));
  EXPECT_FALSE(parsed(L"1.2") < parsed(L"1.2.0.0"));
  EXPECT_FALSE(parsed(L"1.2.0.0") < parsed(L"1.2"));
  // 99999999999 clamps to 2147483647, so it is greater than 2147483646 and equal to 2147483647.
  EXPECT_TRUE(parsed(L"2147483646") < parsed(L"99999999999"));
  EXPECT_FALSE(parsed(L"99999999999") < parsed(L"2147483647"));
}

TEST(VersionNumberTest, WholeVersionOnly) {
  const struct {
    const wchar_t* text;
    const wchar_t* parsed;  // nullptr: refused
  } cases[] = {
      {L"12.0.10.5", L"12.0.10.5"},
      {L" 12.0.10.5\t\r\n", L"12.0.10.5"},
      {L"12.3.0045\n ", L"12.3.45"},
      {L"2147483647", L"2147483647"},
      {L"2147483648", nullptr},
      {L"99999999999999999999.1.1.1", nullptr},
      {L"12.0.10.5 beta", nullptr},
      {L"12.0.10.5\r\nX: y", nullptr},
      {L"12.0.10.5\n\n", nullptr},
      {L"1.2.3.4.5", nullptr},
      {L"1..2", nullptr},
      {L"1.", nullptr},
      {L".1", nullptr},
      {L"", nullptr},
      {L"+1.2", nullptr},
      {L"\n", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(c.text)));
    VersionNumber version;
    // Seeding 7.7 shows that each refused text leaves the version as it was.
    version.Parse(L"7.7");
    // Unlike Parse, ParseWholeVersion refuses values past the int range, trailing words, empty
    // parts, signs and a fifth part. It accepts surrounding blanks, including one CR LF or a line
    // feed followed by spaces, but refuses two line feeds.
    EXPECT_EQ(ParseWholeVersion(c.text, version), c.parsed != nullptr);
    EXPECT_STREQ(version.GetText(), c.parsed != nullptr ? c.parsed : L"7.7");
  }
}

}  // namespace
