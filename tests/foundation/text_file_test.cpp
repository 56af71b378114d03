// Text files with byte-order marks: the bytes each encoding writes, lines read back over block
// edges and line-end quirks, non-ASCII file names, and failed writes that leave the old file.
#include "foundation/text_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "platform/text.h"
#include "tests/support/sandbox.h"
#include "tests/support/scoped_env.h"

namespace {

namespace fs = std::filesystem;

// Takes ints so byte tables can list values above 0x7F without casting each one to char.
std::string Bytes(std::initializer_list<int> values) {
  std::string bytes;
  for (int v : values) bytes.push_back(static_cast<char>(v));
  return bytes;
}

class TextFileTest : public ::testing::Test {
 protected:
  CWString PathOf(const std::string& name) const { return CWString(box_.work + "/" + name); }

  // Each call overwrites w.txt. The data-lost flag is read before Close, and the return value is
  // the raw bytes left on disk.
  std::string Written(TextEncoding encoding, std::wstring_view text, bool* dataLost = nullptr) {
    CTextFileWrite writer(PathOf("w.txt"), encoding);
    EXPECT_TRUE(writer.IsOpen());
    writer.Write(text);
    if (dataLost != nullptr) *dataLost = writer.IsDataLost();
    EXPECT_TRUE(writer.Close());
    return qortest::ReadFileBytes(box_.work + "/w.txt");
  }

  void Put(const std::string& bytes) {
    // The temporary ofstream is flushed and closed at the end of the statement, so the file is
    // complete before a reader opens it.
    std::ofstream(box_.work + "/r.txt", std::ios::binary) << bytes;
  }

  // Every line the wide (or narrow) reader gives for `bytes`.
  std::vector<std::wstring> Lines(const std::string& bytes, bool narrow = false) {
    Put(bytes);
    CTextFileRead reader(PathOf("r.txt"));
    EXPECT_TRUE(reader.IsOpen());
    std::vector<std::wstring> lines;
    // The "unchanged" seed lets the check below show that the final failing ReadLine leaves the
    // last line in place.
    CWString wide = L"unchanged";
    std::string bytesLine;
    while (narrow ? reader.ReadLine(bytesLine) : reader.ReadLine(wide)) {
      // Narrow lines pass through CharToWide so both readers fill the same kind of vector.
      lines.push_back(narrow ? std::wstring(CTextFileBase::CharToWide(bytesLine)) : wide);
    }
    if (!narrow) {
      EXPECT_EQ(wide, lines.empty() ? L"unchanged" : lines.back());
    }
    return lines;
  }

  qortest::Sandbox box_;
};

TEST_F(TextFileTest, EachEncodingWritesItsMarkAndCharacters) {
  // é, € and the emoji take 2, 3 and 4 UTF-8 bytes, and the emoji is the surrogate pair D83D DE00
  // in UTF-16, so each encoding width is exercised.
  const std::wstring text = L"\u00e9\u20ac\U0001F600";
  // WriteEndl writes CR LF in each encoding's unit size. Narrow output carries no mark but has the
  // same UTF-8 bytes as the UTF-8 case.
  const struct {
    TextEncoding encoding;
    std::string bytes;
  } cases[] = {
      {TEXT_ENCODING_UTF16_LE,
       Bytes({0xFF, 0xFE, 0xE9, 0, 0xAC, 0x20, 0x3D, 0xD8, 0x00, 0xDE, 0x0D, 0, 0x0A, 0})},
      {TEXT_ENCODING_UTF16_BE,
       Bytes({0xFE, 0xFF, 0, 0xE9, 0x20, 0xAC, 0xD8, 0x3D, 0xDE, 0x00, 0, 0x0D, 0, 0x0A})},
      {TEXT_ENCODING_UTF8,
       Bytes({0xEF, 0xBB, 0xBF, 0xC3, 0xA9, 0xE2, 0x82, 0xAC, 0xF0, 0x9F, 0x98, 0x80, 0x0D, 0x0A})},
      {TEXT_ENCODING_NARROW,
       Bytes({0xC3, 0xA9, 0xE2, 0x82, 0xAC, 0xF0, 0x9F, 0x98, 0x80, 0x0D, 0x0A})},
  };
  for (const auto& c : cases) {
    CTextFileWrite writer(PathOf("w.txt"), c.encoding);
    writer.Write(std::wstring_view(text));
    writer.WriteEndl();
    EXPECT_FALSE(writer.IsDataLost());
    EXPECT_TRUE(writer.Close());
    EXPECT_EQ(qortest::ReadFileBytes(box_.work + "/w.txt"), c.bytes) << c.encoding;
  }
}

TEST_F(TextFileTest, UnwritableCharactersBecomeQuestionMarksOrReplacements) {
  // A lone high surrogate and 0x110000, which lies past U+10FFFF, cannot be encoded. Narrow output
  // writes '?' and reports loss, while UTF-8 and UTF-16 write U+FFFD (EF BF BD, or FD FF
  // little-endian) and report no loss.
  const std::wstring bad = {L'a', static_cast<wchar_t>(0xD800), static_cast<wchar_t>(0x110000)};
  bool lost = false;
  EXPECT_EQ(Written(TEXT_ENCODING_NARROW, bad, &lost), "a??");
  EXPECT_TRUE(lost);
  EXPECT_EQ(Written(TEXT_ENCODING_UTF8, bad, &lost),
            Bytes({0xEF, 0xBB, 0xBF, 'a', 0xEF, 0xBF, 0xBD, 0xEF, 0xBF, 0xBD}));
  EXPECT_FALSE(lost);
  EXPECT_EQ(Written(TEXT_ENCODING_UTF16_LE, bad),
            Bytes({0xFF, 0xFE, 'a', 0, 0xFD, 0xFF, 0xFD, 0xFF}));
}

TEST_F(TextFileTest, NarrowTextIsUtf8) {
  CTextFileWrite writer(PathOf("w.txt"), TEXT_ENCODING_UTF16_LE);
  // Narrow input is decoded as UTF-8, so C3 A9 becomes é (E9 00 in UTF-16LE) and 'b' follows it.
  writer.Write(
      std::string_view("\xC3\xA9\xFF"
                       "b"));  // the stray byte is dropped
  ASSERT_TRUE(writer.Close());
  EXPECT_EQ(qortest::ReadFileBytes(box_.work + "/w.txt"), Bytes({0xFF, 0xFE, 0xE9, 0, 'b', 0}));
  // A narrow writer copies narrow bytes as they are, the invalid FF included.
  CTextFileWrite narrow(PathOf("n.txt"), TEXT_ENCODING_NARROW);
  narrow.Write(std::string_view("\xC3\xA9\xFF"));
  ASSERT_TRUE(narrow.Close());
  EXPECT_EQ(qortest::ReadFileBytes(box_.work + "/n.txt"), "\xC3\xA9\xFF");
}

TEST_F(TextFileTest, ReadsDecodeEachEncoding) {
  const std::wstring fffd = L"\ufffd";
  // Each ill-formed UTF-8 sequence becomes exactly one U+FFFD whatever its length, so ED A0 80 and
  // F4 90 80 80 each give one. In the big-endian case, 00 0A is the LF that starts a second line.
  const struct {
    std::string bytes;
    std::vector<std::wstring> lines;
  } cases[] = {
      // A four-byte UTF-8 sequence is one character.
      {Bytes({0xEF, 0xBB, 0xBF, 0xF0, 0x9F, 0x98, 0x80}), {L"\U0001F600"}},
      // Ill-formed UTF-8: a stray byte, a cut sequence, a surrogate, above U+10FFFF.
      {Bytes({0xEF, 0xBB, 0xBF, 0x80, 'a', 0xC3, 'b', 0xED, 0xA0, 0x80, 0xF4, 0x90, 0x80, 0x80}),
       {fffd + L"a" + fffd + L"b" + fffd + fffd}},
      // UTF-16 pairs are combined; an unpaired half stands alone as U+FFFD.
      {Bytes({0xFF, 0xFE, 0x3D, 0xD8, 0x00, 0xDE, 0x3D, 0xD8, 'a', 0, 0x00, 0xDE}),
       {L"\U0001F600" + fffd + L"a" + fffd}},
      {Bytes({0xFE, 0xFF, 0, 'a', 0xD8, 0x3D, 0xDE, 0x00, 0, 0x0A, 0, 'b'}),
       {L"a\U0001F600", L"b"}},
      // EF BB without BF is no mark: narrow text from the first byte, ill-formed bytes skipped.
      {Bytes({0xEF, 0xBB, 0x41}), {L"A"}},
      {Bytes({0xC3, 0xA9, 0xFF, 'x'}), {L"\u00e9x"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Lines(c.bytes), c.lines) << testing::PrintToString(c.bytes);
  }
  // The narrow reader also drops the stray FF instead of replacing it.
  EXPECT_EQ(Lines(Bytes({0xC3, 0xA9, 0xFF, 'x'}), true), (std::vector<std::wstring>{L"\u00e9x"}));
}

TEST_F(TextFileTest, LineEnds) {
  const std::string mark = "\xEF\xBB\xBF";
  // For the wide reader, "a\n\nb" loses its empty line while "a\r\n\r\nb" keeps one. A trailing CR
  // LF adds no line, and an empty file, or one holding only a mark, still gives one empty line.
  const struct {
    std::string bytes;
    bool narrow;
    std::vector<std::wstring> lines;
  } cases[] = {
      // The wide reader takes one more CR and one more LF with each line end.
      {mark + "a\n\nb", false, {L"a", L"b"}},
      {mark + "a\r\n\r\nb", false, {L"a", L"", L"b"}},
      {mark + "a\r\n", false, {L"a"}},
      {mark + "a\r\nb", false, {L"a", L"b"}},
      {"", false, {L""}},
      {mark, false, {L""}},
      {"\xFF\xFE", false, {L""}},
      // The narrow reader keeps empty lines; CR, LF and CR LF each end one line.
      {"a\n\nb", true, {L"a", L"", L"b"}},
      {"a\rb\r\nc\n", true, {L"a", L"b", L"c"}},
      {"", true, {L""}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Lines(c.bytes, c.narrow), c.lines) << testing::PrintToString(c.bytes);
  }
}

TEST_F(TextFileTest, CharactersAndLinesAcrossBlockEdges) {
  // The mark and 1020 letters put a character's bytes on both sides of offset 1024.
  const std::string utf8 = "\xEF\xBB\xBF" + std::string(1020, 'x') + "\xE2\x82\xAC" + "\r\nz";
  // The 3 mark bytes and 1020 letters fill offsets 0 to 1022, so the euro's E2 lands at 1023 and
  // its 82 AC after 1024.
  EXPECT_EQ(Lines(utf8), (std::vector<std::wstring>{std::wstring(1020, L'x') + L"\u20ac", L"z"}));
  std::string utf16 = "\xFF\xFE";
  // The 2 mark bytes and 510 two-byte units fill 1022 bytes, so the high surrogate takes 1022 and
  // 1023 and the low one starts at 1024.
  for (int i = 0; i < 510; ++i) utf16 += std::string("y\0", 2);
  utf16 += Bytes({0x3D, 0xD8, 0x00, 0xDE});
  EXPECT_EQ(Lines(utf16), (std::vector<std::wstring>{std::wstring(510, L'y') + L"\U0001F600"}));
  // 5000 é characters make 10000 UTF-8 bytes, so one line spans many blocks.
  const std::wstring longLine(5000, L'\u00e9');
  CTextFileWrite writer(PathOf("r.txt"), TEXT_ENCODING_UTF8);
  writer.Write(std::wstring_view(longLine));
  writer.WriteEndl();
  writer.Write(std::wstring_view(L"end"));
  ASSERT_TRUE(writer.Close());
  CTextFileRead reader(PathOf("r.txt"));
  CWString line;
  ASSERT_TRUE(reader.ReadLine(line));
  EXPECT_EQ(line, longLine);
  ASSERT_TRUE(reader.ReadLine(line));
  EXPECT_EQ(line, L"end");
  EXPECT_FALSE(reader.ReadLine(line));
}

TEST_F(TextFileTest, RewindStartsAgainFromAnyBlock) {
  Put("first\n" + std::string(3000, 'x') + "\nlast");
  CTextFileRead reader(PathOf("r.txt"));
  std::string line;
  // The empty body just reads to the end, and line keeps the last line read.
  while (reader.ReadLine(line)) {
  }
  EXPECT_EQ(line, "last");
  // By now the 3000-byte line has moved the reader past its first block, so Rewind has to go back
  // to the start of the file.
  reader.Rewind();
  ASSERT_TRUE(reader.ReadLine(line));
  EXPECT_EQ(line, "first");
  ASSERT_TRUE(reader.ReadLine(line));
  EXPECT_EQ(line, std::string(3000, 'x'));
}

TEST_F(TextFileTest, NonAsciiFileNamesAreUtf8) {
  for (const std::wstring name : {L"caf\u00e9.ini", L"\u0444\u0430\u0439\u043b.ini"}) {
    const CWString path = CWString(box_.work) + L"/" + name;
    CTextFileWrite writer(path, TEXT_ENCODING_UTF16_LE);
    writer.Write(std::wstring_view(name));
    ASSERT_TRUE(writer.Close());
    // The name on disk is the UTF-8 bytes of the wide name.
    EXPECT_TRUE(fs::exists(box_.work + "/" + platform::EncodeUtf8(name)));
    CTextFileRead reader(path);
    CWString line;
    ASSERT_TRUE(reader.ReadLine(line));
    EXPECT_EQ(line, name);
  }
}

TEST_F(TextFileTest, TheTargetChangesOnlyAtAGoodClose) {
  const std::string target = box_.work + "/t.txt";
  std::ofstream(target, std::ios::binary) << "old";
  {
    // The target stays untouched until the writer closes, and leaving the scope closes it through
    // the destructor.
    CTextFileWrite abandoned(CWString(target), TEXT_ENCODING_UTF8);
    abandoned.Write(std::wstring_view(L"new"));
    EXPECT_EQ(qortest::ReadFileBytes(target), "old");
  }
  EXPECT_EQ(qortest::ReadFileBytes(target), "\xEF\xBB\xBFnew") << "the destructor closes";

#if defined(QOR_TEST_HOOKS)
  qortest::ScopedEnv env;
  // The hook string makes writes to this target fail. Close then returns false, the target keeps
  // its earlier bytes, and only t.txt stays in the folder, so no temporary file is left behind.
  env.Set("QOR_TEST_FILE_FAULTS", "write:112:" + target);
  CTextFileWrite writer(CWString(target), TEXT_ENCODING_UTF16_LE);
  writer.Write(std::wstring_view(std::wstring(5000, L'z')));
  EXPECT_FALSE(writer.Close());
  EXPECT_EQ(qortest::ReadFileBytes(target), "\xEF\xBB\xBFnew");
  EXPECT_EQ(std::distance(fs::directory_iterator(box_.work), fs::directory_iterator()), 1);
#endif

  // The parent folder does not exist, so the writer never opens; Write does nothing and Close
  // returns false.
  CTextFileWrite nowhere(CWString(box_.work + "/missing/t.txt"), TEXT_ENCODING_UTF8);
  EXPECT_FALSE(nowhere.IsOpen());
  nowhere.Write(std::wstring_view(L"x"));
  EXPECT_FALSE(nowhere.Close());
}

}  // namespace
