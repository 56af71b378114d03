// Wide and UTF-8 strings: edits, formatting dialect, conversion, string table.
#include "foundation/wide_string.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

TEST(WideStringTest, SplitMidCompareReplace) {
  // Split keeps the empty fields between and after separators, so "a,,b," with three commas gives
  // four parts, the second and fourth empty.
  const std::vector<CWString> parts = CWString(L"a,,b,").Split(L",");
  ASSERT_EQ(parts.size(), 4u);
  EXPECT_EQ(parts[0], L"a");
  EXPECT_EQ(parts[1], L"");
  EXPECT_EQ(parts[2], L"b");
  EXPECT_EQ(parts[3], L"");
  EXPECT_EQ(CWString(L"abc").Split(L",").size(), 1u);
  // An empty source gives no parts at all, while a non-empty text without the separator gives one
  // part, and so does an empty separator.
  EXPECT_TRUE(CWString().Split(L",").empty());
  EXPECT_EQ(CWString(L"abc").Split(L"").size(), 1u);

  // Mid clamps its arguments: a negative start counts as 0, so Mid(-3, 2) takes "he"; a start at
  // the length gives empty; a count past the end stops there, so Mid(3, 99) on five characters
  // gives "lo".
  EXPECT_EQ(CWString(L"hello").Mid(-3, 2), L"he");
  EXPECT_EQ(CWString(L"hello").Mid(5, 2), L"");
  EXPECT_EQ(CWString(L"hello").Mid(3, 99), L"lo");
  // A negative count gives an empty Left, and a count beyond the length gives the whole text from
  // Right.
  EXPECT_EQ(CWString(L"hello").Left(-1), L"");
  EXPECT_EQ(CWString(L"hello").Right(99), L"hello");

  // CompareNoCase returns zero for a case-only difference, and when one text is a prefix of the
  // other the shorter one sorts first.
  EXPECT_EQ(CWString(L"Abc").CompareNoCase(L"aBC"), 0);
  EXPECT_LT(CWString(L"ab").CompareNoCase(L"abc"), 0);
  EXPECT_GT(CWString(L"abd").CompareNoCase(L"ABC"), 0);
  // A NUL inside this string is a character like any other; `text` ends at its own NUL.
  const CWString withNul(std::wstring(L"a\0b", 3));
  // withNul holds three characters, so after its "a" matches "A" it still has more and compares
  // greater.
  EXPECT_GT(withNul.CompareNoCase(L"A"), 0);
  EXPECT_EQ(CWString(L"a").CompareNoCase(withNul.c_str()), 0);
  // A null argument compares as empty, and the result is the difference of the first unequal
  // characters, here the value of 'a' itself, not just -1, 0 or 1.
  EXPECT_EQ(withNul.CompareNoCase(nullptr), 'a');

  CWString text = L"aaa";
  // Replace scans the text once, left to right, without rescanning what it inserts: three "a" give
  // three replacements and "aaaaaa" instead of an endless loop. It returns the count.
  EXPECT_EQ(text.Replace(L"a", L"aa"), 3);
  EXPECT_EQ(text, L"aaaaaa");
  // An empty or null pattern replaces nothing, returns 0 and leaves the text as it was.
  EXPECT_EQ(text.Replace(L"", L"x"), 0);
  EXPECT_EQ(text.Replace(nullptr, L"x"), 0);
  EXPECT_EQ(text, L"aaaaaa");
  CWString shrink = L"a--b--c";
  // A null replacement acts as empty and deletes each match: "a--b--c" loses both "--" and becomes
  // "abc".
  EXPECT_EQ(shrink.Replace(L"--", nullptr), 2);
  EXPECT_EQ(shrink, L"abc");
}

TEST(WideStringTest, TrailingSeparatorAndSelfAliasing) {
  std::wstring path = L"/dir";
  // A separator is added only when the path does not already end in one, so a second call changes
  // nothing, and an empty path becomes "/".
  AddTrailingSeparator(path);
  EXPECT_EQ(path, L"/dir/");
  AddTrailingSeparator(path);
  EXPECT_EQ(path, L"/dir/");
  std::wstring empty;
  AddTrailingSeparator(empty);
  EXPECT_EQ(empty, L"/");

  CWString text = L"hello world";
  // Assign and Append are given a pointer into the string's own buffer, so the source must be read
  // before the buffer changes; the expected "world" and "worldworld" show this.
  text.Assign(text.GetString() + 6);
  EXPECT_EQ(text, L"world");
  text.Append(text.GetString());
  EXPECT_EQ(text, L"worldworld");
  CAString narrow = "abc";
  // The narrow string takes the same care: "abc" plus its own tail "bc" gives "abcbc".
  narrow.Append(narrow.GetString() + 1);
  EXPECT_EQ(narrow, "abcbc");
}

TEST(WideStringTest, TrimAndLowerUseClassicRules) {
  CWString text = L" \t\r\n a b \v\f";
  // Trim removes space, tab, CR, LF, VT and FF from both ends and keeps the inner space.
  EXPECT_EQ(text.Trim(), L"a b");
  CWString nonBreaking = L"\u00a0x\u00a0";  // not a classic-locale space
  EXPECT_EQ(nonBreaking.Trim(), L"\u00a0x\u00a0");
  CWString upper = L"ABC\u00c9";
  // MakeLower lowers only the letters the classic locale knows, so É stays upper case.
  EXPECT_EQ(upper.MakeLower(), L"abc\u00c9");
  // SpanIncluding returns the longest prefix made only of characters from the set: it stops before
  // 'x', and it gives the whole text when every character matches.
  EXPECT_EQ(CWString(L"12.3x").SpanIncluding(L"1234567890."), L"12.3");
  EXPECT_EQ(CWString(L"12.3").SpanIncluding(L"1234567890."), L"12.3");
}

TEST(WideStringTest, FormatDialect) {
  struct Case {
    CWString got;
    const wchar_t* expected;
  };
  // big exceeds the largest int, so %lu prints it unsigned while %d reads the same 32 bits as
  // signed: 4000000000 - 4294967296 = -294967296. -1 under %X likewise shows all 32 bits set.
  const std::uint32_t big = 4000000000u;
  const Case cases[] = {
      {CWString().Format(L"%s|%S", L"wide", "narrow"), L"wide|narrow"},
      {CWString().Format(L"%s", "caf\xc3\xa9 \xe2\x82\xac"), L"caf\u00e9 \u20ac"},
      {CWString().Format(L"%s", CWString(L"\u4e2d\U0001F600")), L"\u4e2d\U0001F600"},
      {CWString().Format(L"%s", std::string("std")), L"std"},
      {CWString().Format(L"%c%c%C", L'x', 'y', L'\u00e9'), L"xy\u00e9"},
      {CWString().Format(L"%X", -1), L"FFFFFFFF"},
      {CWString().Format(L"%lu", big), L"4000000000"},
      {CWString().Format(L"%d", big), L"-294967296"},
      {CWString().Format(L"%I64d", -1234567890123LL), L"-1234567890123"},
      {CWString().Format(L"%08d|%-4d|%5s|%.2s", 42, 7, L"ab", L"abcdef"),
       L"00000042|7   |   ab|ab"},
      {CWString().Format(L"%s", static_cast<const wchar_t*>(nullptr)), L"(null)"},
      {CWString().Format(L"100%% %s", L"%20"), L"100% %20"},
      {CWString().Format(L"%hs %ls %I32u", "a", L"b", 5u), L"a b 5"},
  };
  // As the cases show, %s, %S, %c and %C convert by the type of the argument passed: wide, narrow
  // (read as UTF-8), CWString or std::string. The h, l, I32 and I64 size prefixes are accepted.
  for (const Case& c : cases) EXPECT_EQ(c.got, c.expected);

  // In a narrow format, wide arguments are written out as UTF-8 and narrow ones are copied as they
  // are.
  EXPECT_EQ(CAString().Format("%s|%S", L"caf\u00e9", "\xe2\x82\xac"), "caf\xc3\xa9|\xe2\x82\xac");
  EXPECT_EQ(CAString().Format("%s", CWString(L"\U0001F600")), "\xf0\x9f\x98\x80");
  // %c with a wide character outside ASCII writes that character's full multi-byte UTF-8 form.
  EXPECT_EQ(CAString().Format("%c%c", L'\u20ac', 'z'),
            "\xe2\x82\xac"
            "z");
  EXPECT_EQ(CAString().Format("[%08d]", 1234), "[00001234]");
  CWString appended = L"a";
  // AppendFormat adds the formatted text after the current contents instead of replacing them.
  appended.AppendFormat(L"-%d", 1);
  EXPECT_EQ(appended, L"a-1");
}

// Output is kept whole up to 43008 characters, including lengths just around 2048, for both wide
// and narrow formats with a wide argument.
TEST(WideStringTest, FormatKeepsLongOutputUpToTheLimit) {
  for (size_t length : {size_t{2048}, size_t{2049}, size_t{43008}}) {
    const CWString argument(length, L'x');
    EXPECT_EQ(CWString().Format(L"%s", argument).size(), length);
    EXPECT_EQ(CAString().Format("%s", argument).size(), length);
  }
  const CWString longer(50000, L'y');
  // A longer result is cut to 43008 characters: "<" plus 50000 'y' keeps the "<" and ends in 'y',
  // so the closing ">" and the rest of the argument are lost.
  const CWString cut = CWString().Format(L"<%s>", longer);
  ASSERT_EQ(cut.size(), 43008u);
  EXPECT_EQ(cut.front(), L'<');
  EXPECT_EQ(cut.back(), L'y');
}

TEST(WideStringTest, Utf8RoundTrips) {
  const char* samples[] = {"caf\xc3\xa9", "\xe2\x82\xac", "\xe4\xb8\xad\xe6\x96\x87",
                           "\xf0\x9f\x98\x80", ""};
  const wchar_t* wide[] = {L"caf\u00e9", L"\u20ac", L"\u4e2d\u6587", L"\U0001F600", L""};
  // Each narrow sample and its wide counterpart convert into each other both ways, the empty
  // string included.
  for (size_t i = 0; i < std::size(samples); ++i) {
    EXPECT_EQ(Utf8ToWide(samples[i]), wide[i]);
    EXPECT_EQ(WideToUtf8(wide[i]), samples[i]);
  }
}

TEST(WideStringTest, IllFormedUtf8BecomesReplacementWithNeighboursKept) {
  struct Case {
    std::string bytes;
    std::wstring expected;
  };
  const Case cases[] = {
      {"a\xff"
       "b",
       L"a\ufffd"
       L"b"},
      {"a\xc3"
       "b",
       L"a\ufffd"
       L"b"},  // truncated two-byte sequence
      {"a\xe2\x82"
       "b",
       L"a\ufffd"
       L"b"},                                             // one maximal subpart, one U+FFFD
      {"\xed\xa0\x80", L"\ufffd\ufffd\ufffd"},            // encoded surrogate
      {"\xc0\xaf", L"\ufffd\ufffd"},                      // overlong
      {"\xf4\x90\x80\x80", L"\ufffd\ufffd\ufffd\ufffd"},  // above U+10FFFF
  };
  // Each ill-formed sequence becomes U+FFFD and the valid bytes around it stay. A truncated valid
  // prefix gives one replacement, while bytes that can never begin a valid sequence give one each.
  for (const Case& c : cases) EXPECT_EQ(Utf8ToWide(c.bytes), c.expected);
  // In the other direction, a lone surrogate and a value above U+10FFFF each become a single
  // replacement character.
  EXPECT_EQ(WideToUtf8(std::wstring(1, static_cast<wchar_t>(0xD800))), "\xef\xbf\xbd");
  EXPECT_EQ(WideToUtf8(std::wstring(1, static_cast<wchar_t>(0x110000))), "\xef\xbf\xbd");
}

TEST(WideStringTest, ConversionsCutAtNulExceptTheView) {
  const std::string withNul("ab\0cd", 5);
  // Utf8ToWide and the CWString constructor stop at the first NUL, so "ab\0cd" gives "ab";
  // Utf8ViewToWide uses the given length and keeps all five characters.
  EXPECT_EQ(Utf8ToWide(withNul), L"ab");
  EXPECT_EQ(CWString(withNul), L"ab");
  EXPECT_EQ(Utf8ViewToWide(withNul.data(), withNul.size()), std::wstring(L"ab\0cd", 5));
  EXPECT_EQ(Utf8ViewToWide(std::string(600, 'a').c_str(), 600).size(), 600u);
  EXPECT_EQ(Utf8ViewToWide("abc", 0), L"");
  EXPECT_EQ(Utf8ViewToWide("abc", 0x7FFFFFFF), L"");
  // ConcatUtf8 accepts the wide part and the narrow part in either order and converts the narrow
  // one from UTF-8.
  EXPECT_EQ(ConcatUtf8(CWString(L"x"), "\xc3\xa9"), L"x\u00e9");
  EXPECT_EQ(ConcatUtf8(" -selectednodegroupid ", CWString(L"7")), L" -selectednodegroupid 7");
}

TEST(WideStringTest, ResourceIds) {
  // A string built from MakeResourceId loads that table entry; wide and char forms of the id both
  // work.
  EXPECT_EQ(CWString(MakeResourceId(65535)),
            L"Please provide authentication to the QOR Server.\n\nProvide command line "
            L"authentication options to skip this dialog.");
  EXPECT_EQ(CAString(MakeResourceId<char>(1010)), "Please provide username.");
  EXPECT_EQ(CWString(MakeResourceId<char>(1041)),
            L"The Shortcut location provided cannot be converted to proper file path because it "
            L"contains invalid ? * \" | < > characters.");
  // A number with no entry, and a null pointer, give an empty string.
  EXPECT_EQ(CWString(MakeResourceId(1011)), L"");  // no such entry: empty, never read as text
  EXPECT_EQ(CWString(MakeResourceId(5)), L"");
  EXPECT_EQ(CWString(static_cast<const wchar_t*>(nullptr)), L"");
  EXPECT_TRUE(IsResourceId(MakeResourceId(65535)));
  // 65535 counts as a resource id and 65536 does not, so ids stay within 16 bits; null is not an
  // id.
  EXPECT_FALSE(IsResourceId(reinterpret_cast<const void*>(std::uintptr_t{65536})));
  EXPECT_FALSE(IsResourceId(nullptr));
  EXPECT_EQ(ConcatUtf8(CWString(L"> "), MakeResourceId<char>(1017)), L"> Please provide API key.");
  // GetModuleInstance returns the same non-null handle on every call.
  EXPECT_NE(GetModuleInstance(), nullptr);
  EXPECT_EQ(GetModuleInstance(), GetModuleInstance());
}

TEST(WideStringTest, DigestToHexOfKnownMd5) {
  // MD5 of "abc".
  const unsigned char digest[16] = {0x90, 0x01, 0x50, 0x98, 0x3c, 0xd2, 0x4f, 0xb0,
                                    0xd6, 0x96, 0x3f, 0x7d, 0x28, 0xe1, 0x7f, 0x72};
  // DigestToHex writes two lowercase hex digits per byte, 32 for 16 bytes, into a NUL-terminated
  // buffer.
  EXPECT_STREQ(DigestToHex(digest).data(), "900150983cd24fb0d6963f7d28e17f72");
}

TEST(WideStringTest, BufferAccess) {
  CWString text;
  // GetBufferSetLength gives room for five characters. ReleaseBuffer then cuts the length at the
  // first NUL written, so the NUL at index 2 leaves "hi".
  wchar_t* buffer = text.GetBufferSetLength(5);
  buffer[0] = L'h';
  buffer[1] = L'i';
  buffer[2] = L'\0';
  text.ReleaseBuffer();
  EXPECT_EQ(text, L"hi");
  // A negative length empties the string and still returns its data pointer.
  EXPECT_EQ(text.GetBufferSetLength(-4), text.data());
  EXPECT_TRUE(text.empty());
}

}  // namespace
