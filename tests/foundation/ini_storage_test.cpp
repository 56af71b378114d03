// The INI store: parsing, lookups, edits written back byte-exact in the file's encoding, saves
// that fail without losing anything, and deletions that reach the file.
#include "foundation/ini_storage.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/support/sandbox.h"
#include "tests/support/scoped_env.h"

namespace {

namespace fs = std::filesystem;

// Each test works on s.ini in its own sandbox. Put and Got read and write raw bytes, so line
// endings and encodings are compared exactly.
class IniStorageTest : public ::testing::Test {
 protected:
  void Put(const std::string& bytes) { std::ofstream(file_, std::ios::binary) << bytes; }
  std::string Got() const { return qortest::ReadFileBytes(file_); }
  CWString Path() const { return CWString(file_); }
  // Counts every entry in the work folder. A failed save must leave only s.ini behind, with no
  // temporary copy beside it.
  size_t EntryCount() const {
    return static_cast<size_t>(
        std::distance(fs::directory_iterator(box_.work), fs::directory_iterator()));
  }

  qortest::Sandbox box_;
  std::string file_ = box_.work + "/s.ini";
};

// Each text is parsed with "s" as the current section. Headers keep inner spaces and end at the
// last ']'. An unclosed '[' is free text. Keys and values are trimmed. A line starting with ';'
// that holds '=' is still a key. Matching single or double quotes are stripped and flagged. An
// unmatched single quote gives an empty quoted value, while an unmatched double quote stays
// literal. An empty line is flagged empty, but a blank one is plain free text.
TEST(IniParseTest, LinesBecomeRecords) {
  const struct {
    const wchar_t* text;
    int flags;
    const wchar_t* section;
    const wchar_t* key;
    const wchar_t* value;
  } cases[] = {
      {L"  [ a b ]  ", INI_LINE_STRUCTURED | INI_LINE_SECTION, L" a b ", L"", L""},
      {L"[a]b]tail", INI_LINE_STRUCTURED | INI_LINE_SECTION, L"a]b", L"", L""},
      {L"[a", 0, L"s", L"", L""},
      {L" k = v w ", INI_LINE_STRUCTURED, L"s", L"k", L"v w"},
      {L";k=v", INI_LINE_STRUCTURED, L"s", L";k", L"v"},
      {L"k='\"q\"'", INI_LINE_STRUCTURED | INI_LINE_QUOTED, L"s", L"k", L"\"q\""},
      {L"k=\"q\"", INI_LINE_STRUCTURED | INI_LINE_QUOTED, L"s", L"k", L"q"},
      {L"k='", INI_LINE_STRUCTURED | INI_LINE_QUOTED, L"s", L"k", L""},
      {L"k=\"q", INI_LINE_STRUCTURED, L"s", L"k", L"\"q"},
      {L"; note", 0, L"", L"", L""},
      {L"", INI_LINE_EMPTY, L"", L"", L""},
      {L"   ", 0, L"", L"", L""},
  };
  IniStorage store;
  for (const auto& c : cases) {
    IniLines lines;
    CWString parseSection = L"s";
    store.ParseLine(lines, c.text, parseSection);
    ASSERT_EQ(lines.size(), 1u);
    const IniLine& line = lines[0];
    EXPECT_EQ(line.text, c.text);
    EXPECT_EQ(line.flags, c.flags) << c.text;
    // Only structured lines carry a section. Only a header moves the current section; key lines
    // leave it at "s".
    if (line.flags & INI_LINE_STRUCTURED) {
      EXPECT_EQ(line.section, c.section) << c.text;
      EXPECT_EQ(parseSection, (line.flags & INI_LINE_SECTION) ? CWString(c.section) : L"s");
    }
    EXPECT_EQ(line.key, c.key) << c.text;
    EXPECT_EQ(line.value, c.value) << c.text;
  }
}

TEST_F(IniStorageTest, AnEditRewritesKeysFromTheirPartsAndKeepsFreeText) {
  Put("[a]\r\nx = 1\r\n; a comment\r\n[b]\r\ny='q'\r\n");
  IniStorage store;
  store.Open(Path());
  std::vector<CWString> sections;
  EXPECT_EQ(store.EnumSections(sections), 2);
  CWString out;
  // A quoted value reads back wrapped in double quotes whatever quote the file used, so 'q' reads
  // as "q" in double quotes. The result is its length, 3.
  EXPECT_EQ(store.ReadString(out, L"", L"y", L"b"), 3);
  EXPECT_EQ(out, L"\"q\"");
  EXPECT_EQ(store.WriteString(L"2", L"x", L"a"), 0);
  EXPECT_EQ(Got(), "[a]\r\nx = 1\r\n; a comment\r\n[b]\r\ny='q'\r\n") << "nothing before a save";
  EXPECT_TRUE(store.Save(false));
  // The edited key is rebuilt as key=value with no spaces. Every key line is rebuilt the same way,
  // so y='q' comes back as y="q" in double quotes. The comment keeps its text, and lines end in
  // CRLF.
  EXPECT_EQ(Got(), "[a]\r\nx=2\r\n; a comment\r\n[b]\r\ny=\"q\"\r\n");
  EXPECT_EQ(store.GetEncoding(), TEXT_ENCODING_NARROW);
}

TEST_F(IniStorageTest, NewKeysAndSectionsGoWhereTheyBelong) {
  // The new key in [a] goes after a's last key and before the comment. A section missing from the
  // file is appended after a blank line. Keys before any header are rewritten in place.
  Put("x=0\n[a]\nx=1\n; tail of a\n\n[b]\n");
  IniStorage store;
  store.Open(Path());
  store.WriteString(L"v", L"k", L"a");
  store.WriteString(L"w", L"k", L"new");
  // Keys before any header form the unnamed section, its first key included.
  store.OpenSection(L"");
  store.WriteString(L"9", L"x", L"");
  std::vector<CWString> names;
  // x is the only key before the first header, so the unnamed section counts 1.
  EXPECT_EQ(store.EnumValueNames(names, L""), 1);
  ASSERT_TRUE(store.Save(false));
  EXPECT_EQ(Got(), "x=9\r\n[a]\r\nx=1\r\nk=v\r\n; tail of a\r\n\r\n[b]\r\n\r\n[new]\r\nk=w\r\n");
}

TEST_F(IniStorageTest, ReadsAndNames) {
  // Covers an empty value, hex with and without 0x, digits followed by letters, and a value with
  // no digits.
  Put("[Sec]\nEmpty=\nHex=ff\nPrefixed=0x1F\nNum= 12abc \nWord=abc\nName=v\n");
  IniStorage store;
  store.Open(Path());
  // Sections are loaded on the first read, so a check made before any read finds nothing.
  EXPECT_FALSE(store.SectionExists(L"sec")) << "looks only at what was loaded";
  // A key that is present but empty reads as 0, not as the default.
  EXPECT_EQ(store.ReadInt(L"Empty", L"sec", 7), 0);
  EXPECT_TRUE(store.SectionExists(L"sec"));
  EXPECT_TRUE(store.ValueExists(L"NAME", L"SEC"));
  EXPECT_EQ(store.ReadInt(L"Missing", L"", 7), 7) << "the section stays current";
  EXPECT_EQ(store.ReadHex(L"hex", L"", 0), 255);
  EXPECT_EQ(store.ReadHex(L"prefixed", L"", 0), 31);
  EXPECT_EQ(store.ReadInt(L"num", L"", 0), 12);
  // A value with no leading digits also reads as 0 rather than the default 5.
  EXPECT_EQ(store.ReadInt(L"word", L"", 5), 0);
  CWString out;
  store.ReadString(out, L"d", L"name", L"");
  EXPECT_EQ(out, L"v");
  store.ReadString(out, L"d", L"", L"");
  EXPECT_EQ(out, L"v") << "the value name stays current";

  // Exact compare turns case-insensitive matching off. "name" no longer matches "Name", and the
  // default "d" comes back with length 1.
  store.SetExactCompare(true);
  EXPECT_EQ(store.ReadString(out, L"d", L"name", L"Sec"), 1);
  EXPECT_EQ(out, L"d");
  EXPECT_FALSE(store.SectionExists(L"sec"));
  EXPECT_TRUE(store.ValueExists(L"Name", L"Sec"));
}

// Lookups find the first line so named, exactly or not, also after keys were inserted before
// others and sections removed.
TEST_F(IniStorageTest, LookupsFindTheFirstLineSoNamedAfterEdits) {
  // [b] appears twice and [a] differs from [A] only in case. This shows that lookups take the
  // first matching line, and that later sections of the same name are searched for keys the first
  // one lacks (y=5).
  Put("k=0\n[a]\nx=1\n[b]\nX=2\nx=3\n[A]\nx=4\n[b]\ny=5\n");
  IniStorage store;
  store.Open(Path());
  // Sets the compare mode on every call and uses "-" as the default, so a miss shows as "-".
  const auto read = [&store](const wchar_t* section, const wchar_t* key, bool exact) {
    store.SetExactCompare(exact);
    CWString out;
    store.ReadString(out, L"-", key, section);
    return out;
  };
  const struct {
    const wchar_t* section;
    const wchar_t* key;
    bool exact;
    const wchar_t* before;
    const wchar_t* after;  // after z=9 is added to [a] and [a] is removed
  } cases[] = {
      {L"b", L"x", false, L"2", L"2"}, {L"b", L"x", true, L"3", L"3"},
      {L"B", L"Y", false, L"5", L"5"}, {L"A", L"x", true, L"4", L"4"},
      {L"a", L"x", false, L"1", L"4"}, {L"a", L"z", false, L"-", L"-"},
      {L"A", L"z", true, L"-", L"-"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(read(c.section, c.key, c.exact), c.before) << c.section << "." << c.key;
  }
  store.SetExactCompare(false);
  store.WriteString(L"9", L"z", L"a");
  EXPECT_EQ(read(L"a", L"z", false), L"9");
  // Inserting z into [a] must not shift which line a lookup in [b] finds.
  EXPECT_EQ(read(L"b", L"x", true), L"3");
  store.OpenSection(L"");
  EXPECT_EQ(store.ReadInt(L"k", L"", -1), 0);
  // With exact compare off this removes [a] and leaves [A]. Afterwards a case-insensitive "a.x"
  // finds [A]'s 4, and only the inexact check still sees a section "a".
  store.DeleteSection(L"a");
  for (const auto& c : cases) {
    EXPECT_EQ(read(c.section, c.key, c.exact), c.after) << c.section << "." << c.key;
  }
  store.SetExactCompare(false);
  EXPECT_TRUE(store.SectionExists(L"a"));
  store.SetExactCompare(true);
  EXPECT_FALSE(store.SectionExists(L"a"));
}

TEST_F(IniStorageTest, FilesAreSavedInTheirEncoding) {
  const struct {
    std::string before;
    std::string after;
    TextEncoding encoding;
  } cases[] = {
      {std::string("\xFF\xFE[\0a\0]\0\r\0\n\0x\0=\0\xE9\0", 18),
       std::string("\xFF\xFE[\0a\0]\0\r\0\n\0x\0=\0\xAC\x20\r\0\n\0", 22), TEXT_ENCODING_UTF16_LE},
      {"\xEF\xBB\xBF[a]\nx=\xC3\xA9", "\xEF\xBB\xBF[a]\r\nx=\xE2\x82\xAC\r\n", TEXT_ENCODING_UTF8},
      // Unmarked: the stray byte skipped, the U+FEFF among the leading spaces is no text (saved
      // first, it would be a mark).
      {"\xEF \xEF\xBB\xBF[a]\nx=\xC3\xA9", "[a]\r\nx=\xE2\x82\xAC\r\n", TEXT_ENCODING_NARROW},
  };
  for (const auto& c : cases) {
    Put(c.before);
    IniStorage store;
    store.Open(Path());
    CWString out;
    store.ReadString(out, L"", L"x", L"a");
    EXPECT_EQ(out, L"\u00e9");
    EXPECT_EQ(store.GetEncoding(), c.encoding);
    store.WriteString(L"\u20ac", L"x", L"a");
    ASSERT_TRUE(store.Save(false));
    EXPECT_EQ(Got(), c.after);
  }
}

// Reads, enumeration and a Flush with nothing changed leave the original bytes (LF, spaces)
// untouched. A single WriteInt makes the destructor rewrite the whole file.
TEST_F(IniStorageTest, TheDestructorWritesOnlyAfterAChange) {
  const std::string original = "[a]\nx = 1\n";
  Put(original);
  {
    IniStorage store;
    store.Open(Path());
    CWString out;
    store.ReadString(out, L"", L"x", L"a");
    std::vector<CWString> names;
    store.EnumSections(names);
    EXPECT_TRUE(store.Flush());
  }
  EXPECT_EQ(Got(), original);
  {
    IniStorage store;
    store.Open(Path());
    store.WriteInt(-3, L"y", L"a");
  }
  EXPECT_EQ(Got(), "[a]\r\nx=1\r\ny=-3\r\n");
}

TEST_F(IniStorageTest, AFailedSaveKeepsTheLinesAndTheOldFile) {
  const std::string original = "[a]\nx=1\n";
  Put(original);
  IniStorage store;
  store.Open(Path());
  // A long value, so the failed write can stop part-way through the data.
  store.WriteString(std::wstring(5000, L'v'), L"x", L"a");
#if defined(QOR_TEST_HOOKS)
  // A write that fails part-way, then a rename that fails.
  for (const char* rule : {"write:112:", "replace:5:"}) {
    qortest::ScopedEnv env;
    env.Set("QOR_TEST_FILE_FAULTS", rule + file_);
    EXPECT_FALSE(store.Save(false)) << rule;
    EXPECT_EQ(Got(), original) << rule;
    EXPECT_EQ(EntryCount(), 1u) << "nothing is left beside the file";
  }
#endif

  // A folder in the way of the file: it cannot be created at all.
  fs::create_directory(box_.work + "/folder");
  // The target is a folder, so the save cannot even create its file. The 5000-character change is
  // still held in memory afterwards.
  EXPECT_FALSE(store.SaveAs(CWString(box_.work + "/folder")));
  CWString out;
  EXPECT_EQ(store.ReadString(out, L"", L"x", L"a"), 5000) << "the change is still there";

  EXPECT_TRUE(store.SaveAs(Path()));
  EXPECT_EQ(Got(), "[a]\r\nx=" + std::string(5000, 'v') + "\r\n");
}

TEST_F(IniStorageTest, DeletionsAreSaved) {
  Put("[a]\nx=1\n; after a\n[b]\ny=2\n");
  {
    IniStorage store;
    store.Open(Path());
    // DeleteSection returns 0 both for a section it removed (matched here without regard to case)
    // and for one that does not exist.
    EXPECT_EQ(store.DeleteSection(L"A"), 0);
    EXPECT_FALSE(store.SectionExists(L"a"));
    EXPECT_EQ(store.DeleteSection(L"missing"), 0);
  }
  // The destructor saves the deletion. Free text after the header, such as "; after a", stays in
  // place.
  EXPECT_EQ(Got(), "; after a\r\n[b]\r\ny=2\r\n");

  IniStorage store;
  store.Open(Path());
  store.DeleteSection(L"b");
  ASSERT_TRUE(store.Save(false));
  EXPECT_EQ(Got(), "; after a\r\n");
  // A good save clears the mark; so do Reload and Open.
  Put("[c]\nz=1\n");
  EXPECT_TRUE(store.Save(false));
  store.DeleteSection(L"c");
  // Reload drops the pending deletion of [c], so the Save that follows has nothing to write. Open
  // at 513 does the same.
  EXPECT_TRUE(store.Reload());
  EXPECT_TRUE(store.Save(false));
  store.DeleteSection(L"c");
  store.Open(Path());
  EXPECT_TRUE(store.Save(false));
  EXPECT_EQ(Got(), "[c]\nz=1\n");
}

TEST_F(IniStorageTest, CopiesAndAutoSave) {
  Put("[from]\nq='v 1'\nn=2\n[to]\nn=old\n");
  IniStorage store;
  store.Open(Path());
  // Copying onto "to" overwrites n and adds q. Copying "to" onto "TO" fails, because under
  // case-insensitive compare both names are the same section.
  EXPECT_TRUE(store.CopySection(L"from", L"to"));
  EXPECT_FALSE(store.CopySection(L"to", L"TO"));
  IniStorage other;
  other.Open(Path());
  // Auto-save makes each change in other write the file at once. Because other loaded the file
  // before store changed it, the saved text shows none of store's unsaved copy into "to".
  other.SetAutoSave(1);
  other.CopyValues(L"from", L"third", &store);
  EXPECT_EQ(Got(),
            "[from]\r\nq=\"v 1\"\r\nn=2\r\n[to]\r\nn=old\r\n\r\n[third]\r\nq=\"v 1\"\r\nn=2\r\n")
      << "auto-save writes at once; the copy into 'to' is not saved yet";
  std::vector<CWString> names;
  EXPECT_EQ(store.EnumValueNames(names, L"to"), 2);
  // n keeps its place in "to" and the copied q is appended after it.
  EXPECT_EQ(names, (std::vector<CWString>{L"n", L"q"}));
  CWString out;
  store.ReadString(out, L"", L"q", L"to");
  EXPECT_EQ(out, L"\"v 1\"");
}

TEST_F(IniStorageTest, AMissingFileReadsAsEmptyAndIsCreatedOnSave) {
  IniStorage store;
  // Opening a missing file is not an error: reads give their defaults and there are no sections.
  store.Open(Path());
  EXPECT_EQ(store.ReadInt(L"x", L"a", 4), 4);
  std::vector<CWString> names;
  EXPECT_EQ(store.EnumSections(names), 0);
  store.WriteString(L"1", L"x", L"a");
  EXPECT_TRUE(store.Save(false));
  // The new section is appended after a blank line, even in an empty file, so the created file
  // starts with CRLF.
  EXPECT_EQ(Got(), "\r\n[a]\r\nx=1\r\n");
}

}  // namespace
