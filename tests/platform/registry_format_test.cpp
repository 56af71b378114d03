// The hive file's text: what it reads, what it writes, and that a write reads back exactly.
#include "platform/linux/registry_format.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <functional>
#include <sstream>

#include "platform/registry.h"

namespace {

using platform::registry::HiveKey;
using platform::registry::ParseHive;
using platform::registry::WriteHive;
namespace reg = platform::registry;

// The root name passed to ParseHive and WriteHive. Key lines must begin with it.
constexpr const wchar_t* kMachine = L"HKEY_LOCAL_MACHINE";
// The header line and the blank line that every written hive starts with.
constexpr const char* kHeader = "Windows Registry Editor Version 5.00\n\n";

// Builds a byte vector from int literals, each one cut to 8 bits.
std::vector<std::uint8_t> Bytes(std::initializer_list<int> values) {
  std::vector<std::uint8_t> bytes;
  for (int v : values) bytes.push_back(static_cast<std::uint8_t>(v));
  return bytes;
}

// Returns a string's stored bytes: UTF-16 little-endian with a terminating NUL unit, as
// RegStringConversions shows.
std::vector<std::uint8_t> Text(const std::wstring& text) { return reg::ToRegString(text); }

// Every key, name, case, type, byte, comment and order of two trees.
void ExpectSameTree(const HiveKey& a, const HiveKey& b, const std::wstring& where = L"root") {
  EXPECT_EQ(a.name, b.name) << where;
  EXPECT_EQ(a.comments, b.comments) << where;
  EXPECT_EQ(a.trailingComments, b.trailingComments) << where;
  ASSERT_EQ(a.values.size(), b.values.size()) << where;
  for (size_t i = 0; i < a.values.size(); ++i) {
    EXPECT_EQ(a.values[i].name, b.values[i].name) << where;
    EXPECT_EQ(a.values[i].type, b.values[i].type) << where << L"\\" << a.values[i].name;
    EXPECT_EQ(a.values[i].bytes, b.values[i].bytes) << where << L"\\" << a.values[i].name;
    EXPECT_EQ(a.values[i].comments, b.values[i].comments) << where << L"\\" << a.values[i].name;
  }
  ASSERT_EQ(a.subkeys.size(), b.subkeys.size()) << where;
  // Both maps are walked in order, so the trees must also agree on the order of subkeys and on
  // each subkey's stored spelling.
  for (auto i = a.subkeys.begin(), j = b.subkeys.begin(); i != a.subkeys.end(); ++i, ++j) {
    ASSERT_EQ(i->first, j->first) << where;
    ExpectSameTree(*i->second, *j->second, where + L"\\" + i->second->name);
  }
}

// Splits the text at '\n'. A carriage return before the '\n' would stay in the line.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// "[HKEY_LOCAL_MACHINE\k\k...]" with `depth` levels below the root.
std::string DeepKeyLine(size_t depth, const std::string& end = "]\n") {
  std::string line = "[HKEY_LOCAL_MACHINE";
  for (size_t i = 0; i < depth; ++i) line += "\\k";
  return line + end;
}

// Runs `work` on a thread with a 128 KiB stack, which anything that nested a call for each
// level of the trees used here would overflow.
void OnSmallStack(const std::function<void()>& work) {
  pthread_attr_t attributes;
  ASSERT_EQ(pthread_attr_init(&attributes), 0);
  ASSERT_EQ(pthread_attr_setstacksize(&attributes, 128 * 1024), 0);
  pthread_t thread;
  // A captureless lambda converts to the plain function pointer that pthread_create needs, and the
  // std::function reaches it through the void* argument.
  const auto run = [](void* argument) -> void* {
    (*static_cast<const std::function<void()>*>(argument))();
    return nullptr;
  };
  ASSERT_EQ(pthread_create(&thread, &attributes, run, const_cast<std::function<void()>*>(&work)),
            0);
  // Joining makes this function wait until work has finished, so the referenced std::function
  // outlives the thread.
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attributes);
}

// Each case is written under one key and its first written line is looked for. The whole text is
// then parsed and must give back the same tree.
TEST(RegistryFormatTest, DataFormsRoundTrip) {
  std::vector<std::uint8_t> long_list;
  for (int i = 0; i < 200; ++i) long_list.push_back(static_cast<std::uint8_t>(i));
  // Printable strings are written quoted, with backslash and quote escaped, and the empty name is
  // written as @. A tab, a missing or extra NUL, a lone surrogate or an odd byte count falls back
  // to hex(1) so the exact bytes survive. Only four bytes give dword form, read little-endian:
  // 0a,00,00,ff becomes ff00000a.
  const struct {
    std::wstring name;
    std::uint32_t type;
    std::vector<std::uint8_t> bytes;
    std::string line;  // the value's first written line
  } cases[] = {
      {L"", reg::kTypeString, Text(L"plain"), "@=\"plain\""},
      {L"a\\\"b", reg::kTypeString, Text(L"c:\\dir \"q\""),
       "\"a\\\\\\\"b\"=\"c:\\\\dir \\\"q\\\"\""},
      {L"@", reg::kTypeString, Text(L""), "\"@\"=\"\""},
      {L"\U0001F600 wide", reg::kTypeString, Text(L"\U0001D11E caf\u00e9"),
       "\"\xF0\x9F\x98\x80 wide\"=\"\xF0\x9D\x84\x9E caf\xC3\xA9\""},
      {L"tab", reg::kTypeString, Text(L"a\tb"), "\"tab\"=hex(1):61,00,09,00,62,00,00,00"},
      {L"no nul", reg::kTypeString, Bytes({0x61, 0x00}), "\"no nul\"=hex(1):61,00"},
      {L"two nuls", reg::kTypeString, Bytes({0x61, 0, 0, 0, 0, 0}),
       "\"two nuls\"=hex(1):61,00,00,00,00,00"},
      {L"lone surrogate", reg::kTypeString, Bytes({0x00, 0xD8, 0, 0}),
       "\"lone surrogate\"=hex(1):00,d8,00,00"},
      {L"odd", reg::kTypeString, Bytes({0x61, 0, 0}), "\"odd\"=hex(1):61,00,00"},
      {L"empty string type", reg::kTypeString, {}, "\"empty string type\"=hex(1):"},
      {L"dword", reg::kTypeDword, Bytes({0x0a, 0, 0, 0xff}), "\"dword\"=dword:ff00000a"},
      {L"short dword", reg::kTypeDword, Bytes({1, 2, 3}), "\"short dword\"=hex(4):01,02,03"},
      {L"qword", reg::kTypeQword, Bytes({1, 0, 0, 0, 0, 0, 0, 0x80}),
       "\"qword\"=hex(b):01,00,00,00,00,00,00,80"},
      {L"expand", reg::kTypeExpandString, Text(L"%HOME%"),
       "\"expand\"=hex(2):25,00,48,00,4f,00,4d,00,45,00,25,00,00,00"},
      {L"multi", reg::kTypeMultiString, Bytes({0x61, 0, 0, 0, 0, 0}),
       "\"multi\"=hex(7):61,00,00,00,00,00"},
      {L"empty binary", reg::kTypeBinary, {}, "\"empty binary\"=hex:"},
      {L"none", reg::kTypeNone, Bytes({0xAB}), "\"none\"=hex(0):ab"},
      {L"unusual", 0xFEDCBA98u, Bytes({0}), "\"unusual\"=hex(fedcba98):00"},
      {L"long", reg::kTypeBinary, long_list,
       "\"long\"=hex:00,01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f,10,11,12,13,14,15,\\"},
  };
  HiveKey root;
  HiveKey& key = root.EnsureSubkey(L"Forms");
  for (const auto& c : cases) key.SetValue(c.name, c.type, c.bytes);
  const std::string text = WriteHive(root, kMachine);
  const std::vector<std::string> lines = Lines(text);
  for (const auto& c : cases) {
    EXPECT_NE(std::find(lines.begin(), lines.end(), c.line), lines.end()) << c.line;
  }

  // The 200-byte list wraps before column 80, each continued line indented by two blanks.
  auto line = std::find(lines.begin(), lines.end(), cases[std::size(cases) - 1].line);
  // Worked example: the first line holds bytes 00 to 15, which is 22 bytes, leaving 178. These
  // fill eight continued lines, the last ending at c7, which is byte 199.
  int continued = 0;
  for (++line; line != lines.end() && line->starts_with("  "); ++line) {
    ++continued;
    EXPECT_LT(line->size(), 80u) << *line;
    EXPECT_TRUE(line->ends_with(",\\") || line->ends_with("c7")) << *line;
  }
  EXPECT_EQ(continued, 8);

  // Parsing the written text must report no problem and give the tree that was written.
  const reg::ParsedHive back = ParseHive(text, kMachine);
  EXPECT_FALSE(back.problem.has_value());
  ExpectSameTree(root, *back.root);
}

// Keys sort as if folded to upper case, which puts "_" after "Z": "9", "A", "a1", "b" with its
// child, "Z", then "_x". The root gets no line while it has no values.
TEST(RegistryFormatTest, WritesKeysInOrderWithRootOnlyWhenItHasValues) {
  HiveKey root;
  for (const wchar_t* name : {L"b", L"_x", L"A", L"9", L"a1", L"Z"}) root.EnsureSubkey(name);
  root.EnsureSubkey(L"b").EnsureSubkey(L"Inner");
  EXPECT_EQ(WriteHive(root, kMachine),
            std::string(kHeader) +
                "[HKEY_LOCAL_MACHINE\\9]\n\n[HKEY_LOCAL_MACHINE\\A]\n\n[HKEY_LOCAL_MACHINE\\a1]\n\n"
                "[HKEY_LOCAL_MACHINE\\b]\n\n[HKEY_LOCAL_MACHINE\\b\\Inner]\n\n"
                "[HKEY_LOCAL_MACHINE\\Z]\n\n[HKEY_LOCAL_MACHINE\\_x]\n\n");

  HiveKey withValue;
  withValue.SetValue(L"", reg::kTypeDword, Bytes({1, 0, 0, 0}));
  EXPECT_EQ(WriteHive(withValue, L"HKEY_CURRENT_USER"),
            std::string(kHeader) + "[HKEY_CURRENT_USER]\n@=dword:00000001\n\n");
  // An empty tree writes only the header line and one blank line.
  EXPECT_EQ(WriteHive(HiveKey(), kMachine), "Windows Registry Editor Version 5.00\n\n");
}

// An administrator's comments survive a rewrite: the file's head (and the root's) stays first,
// each other stays before the key or value line it was written before (keys move into name
// order with theirs), and those at the end stay last.
TEST(RegistryFormatTest, CommentsKeepTheirPlaces) {
  // The input mixes CRLF ends, a stray "\r\r\n", an indented comment and a ";;" comment. The
  // written form normalises line ends and leading blanks but keeps the ";;".
  const std::string text =
      "Windows Registry Editor Version 5.00\r\n"
      "; settings for every user\r\r\n"
      "\n"
      "  ; about b\n"
      "[HKEY_LOCAL_MACHINE\\b]\n"
      ";; the first value\n"
      "\"v\"=\"1\"\n"
      "; about a\n"
      "[HKEY_LOCAL_MACHINE\\a]\n"
      "\"w\"=dword:00000002\n"
      "; for the root\n"
      "[HKEY_LOCAL_MACHINE]\n"
      "@=\"r\"\n"
      "; \xC3\xA9nd\n";
  reg::ParsedHive parsed = ParseHive(text, kMachine);
  ASSERT_FALSE(parsed.problem.has_value());
  // One value is changed in place and one is added. The comments stay tied to their keys and
  // values, not to the data.
  parsed.root->EnsureSubkey(L"b").SetValue(L"v", reg::kTypeString, Text(L"changed"));
  parsed.root->EnsureSubkey(L"a").SetValue(L"new", reg::kTypeString, Text(L"x"));
  const std::string written = WriteHive(*parsed.root, kMachine);
  // The root moves first and its comment joins the file's head. Key a moves before b, taking its
  // comment with it, and the last comment stays last.
  EXPECT_EQ(written,
            std::string(kHeader) +
                "; settings for every user\n; for the root\n\n[HKEY_LOCAL_MACHINE]\n@=\"r\"\n\n"
                "; about a\n[HKEY_LOCAL_MACHINE\\a]\n\"w\"=dword:00000002\n\"new\"=\"x\"\n\n"
                "; about b\n[HKEY_LOCAL_MACHINE\\b]\n;; the first value\n\"v\"=\"changed\"\n\n"
                "; \xC3\xA9nd\n");
  const reg::ParsedHive again = ParseHive(written, kMachine);
  ExpectSameTree(*parsed.root, *again.root);
  // A second parse and write gives the same text, so repeated saves do not drift.
  EXPECT_EQ(WriteHive(*again.root, kMachine), written);
}

TEST(RegistryFormatTest, ReadsTheAdministratorsExample) {
  // Accepted here: three leading bytes before the header, CRLF line ends, blanks around '=', a
  // short dword, a continued hex list, a key line in lower case and a key repeated later in the
  // file.
  const std::string text =
      "\xEF\xBB\xBFWindows Registry Editor Version 5.00\r\n"
      "\r\n"
      "; machine.reg: launcher settings for every user\r\n"
      "[HKEY_LOCAL_MACHINE\\Software\\Halcyra\\QOR\\QOR Launcher]\r\n"
      "\"DisableLogging\"=dword:00000000\r\n"
      "\"SecureLaunchFolderOnly\"=\"DefaultSecure\"\r\n"
      "\"ConfigStorageFolder\" = \"/srv/qor/config\"\r\n"
      "\"BinaryStorageFolder\"=\"/srv/qor/cache\"\r\n"
      "\"QORLauncherShowUsage\"=dword:1\r\n"
      "\"QORLAUNCHER_HTTPSDEFAULT\"=\"1\"\r\n"
      "\"bytes\"=hex:01,\\\r\n"
      "    02,03\r\n"
      "\r\n"
      "[hkey_local_machine\\SOFTWARE\\Halcyra\\Velantis\\Runtimes]\r\n"
      "\"INSTALLDIR\"=\"%ProgramFiles%/Halcyra/QORRuntime\"\r\n"
      "[HKEY_LOCAL_MACHINE\\Software\\Halcyra\\QOR\\QOR Launcher]\r\n"
      "\"disablelogging\"=dword:00000001\r\n";
  const reg::ParsedHive parsed = ParseHive(text, kMachine);
  ASSERT_FALSE(parsed.problem.has_value()) << parsed.problem->line << parsed.problem->reason;
  // Lookup ignores case in every component.
  const std::wstring path[] = {L"SOFTWARE", L"halcyra", L"QOR", L"QOR LAUNCHER"};
  const HiveKey* launcher = reg::FindKey(*parsed.root, path);
  ASSERT_NE(launcher, nullptr);
  // There are seven values because the later "disablelogging" merges into the first: it keeps the
  // first spelling and place and takes the later data.
  ASSERT_EQ(launcher->values.size(), 7u);
  EXPECT_EQ(launcher->values[0].name, L"DisableLogging") << "first case and place kept";
  EXPECT_EQ(launcher->values[0].bytes, Bytes({1, 0, 0, 0})) << "later data wins";
  EXPECT_EQ(launcher->values[2].bytes, Text(L"/srv/qor/config"));
  EXPECT_EQ(launcher->values[4].bytes, Bytes({1, 0, 0, 0}));
  EXPECT_EQ(launcher->values[6].bytes, Bytes({1, 2, 3}));
  // SOFTWARE merges into the Software seen first, and the key keeps that first spelling.
  EXPECT_EQ(parsed.root->subkeys.size(), 1u) << "Software and SOFTWARE are one key";
  EXPECT_EQ(parsed.root->subkeys.begin()->second->name, L"Software");
  const std::wstring runtimes[] = {L"Software", L"Halcyra", L"Velantis", L"Runtimes"};
  ASSERT_NE(reg::FindKey(*parsed.root, runtimes), nullptr);
}

// For each case, reading ends at the bad line and reports its 1-based number and a reason.
// Everything read before that line is kept.
TEST(RegistryFormatTest, StopsAtTheFirstMalformedLine) {
  const std::string head =
      "Windows Registry Editor Version 5.00\n[HKEY_LOCAL_MACHINE\\Before]\n\"v\"=\"1\"\n";
  const struct {
    std::string text;
    int line;
    const char* reason;
    bool keysFollow = true;  // a key line follows the case's text
  } cases[] = {
      {"Windows Registry Editor Version 4.00\n[HKEY_LOCAL_MACHINE\\Before]\n", 1, "missing header"},
      {"; comment first\nWindows Registry Editor Version 5.00\n", 1, "missing header"},
      {"Windows Registry Editor Version 5.00\n\"v\"=\"1\"\n", 2, "value outside a key"},
      {head + "[HKEY_CURRENT_USER\\After]\n", 4, "bad key line"},
      {head + "[HKEY_LOCAL_MACHINE\\a\\\\b]\n", 4, "bad key line"},
      {head + "[HKEY_LOCAL_MACHINE\\After\n", 4, "bad key line"},
      {head + "[-HKEY_LOCAL_MACHINE\\After]\n", 4, "bad key line"},
      {head + "\"secret\"=bogus\n", 4, "bad value line"},
      {head + "\"a\\n\"=\"x\"\n", 4, "bad value line"},
      {head + "\"a\"=\"x\" trailing\n", 4, "bad value line"},
      {head + "\"a\"=dword:123456789\n", 4, "bad value line"},
      {head + "\"a\"=dword:\n", 4, "bad value line"},
      {head + "\"a\"=hex(x):00\n", 4, "bad value line"},
      {head + "\"a\"-\"x\"\n", 4, "bad value line"},
      {head + "\"a\"=-\n", 4, "bad value line"},
      {head + "\"a\"=hex:0,1\n", 4, "bad hex list"},
      {head + "\"a\"=hex:01,\n", 4, "bad hex list"},
      {head + "\"a\"=hex:01,\\\n", 4, "unfinished hex list", false},
      {head + "\"a\"=hex:01,\\\n", 5, "bad hex list"},
      {head + "\"a\"=hex:01,\\\n  02,\\\n\n", 6, "bad hex list"},
      {head + "\"a\"=\"caf\xC3\"\n", 4, "not UTF-8"},
      {head + "\"a\"=hex:01,\\\n  \xFF\n", 5, "not UTF-8"},
      {head + "\"a\"=\"\xED\xA0\x80\"\n", 4, "not UTF-8"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const reg::ParsedHive parsed =
        ParseHive(c.keysFollow ? c.text + "[HKEY_LOCAL_MACHINE\\After]\n" : c.text, kMachine);
    ASSERT_TRUE(parsed.problem.has_value());
    EXPECT_EQ(parsed.problem->line, c.line);
    EXPECT_STREQ(parsed.problem->reason, c.reason);
    // Nothing after the bad line is read, so After is absent even though its own line is well
    // formed.
    EXPECT_EQ(parsed.root->FindSubkey(L"After"), nullptr) << "nothing after the bad line";
    if (c.text.starts_with(head)) {
      const HiveKey* before = parsed.root->FindSubkey(L"Before");
      ASSERT_NE(before, nullptr) << "what came before is kept";
      // Only "v" remains, so a rejected value line adds nothing, not even part of a value.
      EXPECT_EQ(before->values.size(), 1u) << "the bad value is not kept";
    }
  }
}

// 512 levels are allowed. One more level, or many more, stops the reading at that line before any
// part of the path is created.
TEST(RegistryFormatTest, KeysDeeperThan512LevelsEndTheReading) {
  const std::string head =
      "Windows Registry Editor Version 5.00\n[HKEY_LOCAL_MACHINE\\Before]\n\"v\"=\"1\"\n";
  const struct {
    std::string line;
    bool accepted;
  } cases[] = {
      {DeepKeyLine(512), true},
      {DeepKeyLine(512, "\\]\n"), true},  // the trailing "\" adds no level
      {DeepKeyLine(513), false},
      {DeepKeyLine(20000), false},
  };
  // 512 components of "K" in upper case, which match the "k" keys through case-insensitive lookup.
  const std::vector<std::wstring> limit(512, L"K");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line.size());
    const reg::ParsedHive parsed = ParseHive(head + c.line + "\"deep\"=\"x\"\n", kMachine);
    ASSERT_NE(parsed.root->FindSubkey(L"Before"), nullptr);
    if (c.accepted) {
      EXPECT_FALSE(parsed.problem.has_value());
      const HiveKey* deepest = reg::FindKey(*parsed.root, limit);
      ASSERT_NE(deepest, nullptr);
      EXPECT_NE(deepest->FindValue(L"deep"), nullptr);
    } else {
      ASSERT_TRUE(parsed.problem.has_value());
      EXPECT_EQ(parsed.problem->line, 4);
      EXPECT_STREQ(parsed.problem->reason, "key too deep");
      EXPECT_EQ(parsed.root->FindSubkey(L"k"), nullptr) << "no part of the deep path is made";
    }
  }
}

// With 20000 nested keys on a 128 KiB stack, building, finding, destroying and writing the tree
// must all work without a stack frame for each level.
TEST(RegistryFormatTest, DeepTreesNeedNoStackPerLevel) {
  OnSmallStack([] {
    // Deeper than any file may hold: the tree's own operations must not care.
    auto root = std::make_unique<HiveKey>();
    HiveKey* key = root.get();
    for (int i = 0; i < 20000; ++i) key = &key->EnsureSubkey(L"k");
    key->SetValue(L"v", reg::kTypeDword, Bytes({1, 0, 0, 0}));
    const std::vector<std::wstring> path(20000, L"K");
    EXPECT_EQ(reg::FindKey(*root, path), key);
    // Destroying the root frees all 20000 levels on the small stack.
    root.reset();

    HiveKey written;
    key = &written;
    for (int i = 0; i < 4000; ++i) key = &key->EnsureSubkey(L"k");
    const std::string text = WriteHive(written, kMachine);
    // One '[' for each key line: the 4000 subkeys each get a line, and the root, which has no
    // values, gets none.
    EXPECT_EQ(std::count(text.begin(), text.end(), '['), 4000);
    EXPECT_TRUE(text.ends_with(DeepKeyLine(4000) + "\n"));
  });
}

// An empty text, three leading bytes alone, lines of blanks, and a header with no newline each
// parse as an empty hive with no problem.
TEST(RegistryFormatTest, EmptyAndBlankFilesAreEmptyHives) {
  for (const char* text :
       {"", "\xEF\xBB\xBF", "\n \t\r\n", "Windows Registry Editor Version 5.00"}) {
    const reg::ParsedHive parsed = ParseHive(text, kMachine);
    EXPECT_FALSE(parsed.problem.has_value()) << text;
    EXPECT_TRUE(parsed.root->subkeys.empty() && parsed.root->values.empty()) << text;
  }
}

TEST(RegistryFormatTest, RegStringConversions) {
  // Worked example: U+1F600 becomes the surrogate pair D83D DE00, stored little-endian as
  // 3D,D8,00,DE, then a NUL unit 00,00.
  EXPECT_EQ(reg::ToRegString(L"a\U0001F600"), Bytes({0x61, 0, 0x3D, 0xD8, 0x00, 0xDE, 0, 0}));
  // Decoding stops at the first NUL unit, drops an odd last byte and turns a lone surrogate into
  // U+FFFD.
  const struct {
    std::vector<std::uint8_t> bytes;
    std::wstring text;
  } cases[] = {
      {Bytes({0x61, 0, 0x3D, 0xD8, 0x00, 0xDE, 0, 0}), L"a\U0001F600"},
      {Bytes({0x61, 0, 0, 0, 0x62, 0}), L"a"},
      {Bytes({0x61, 0, 0x62}), L"a"},
      {Bytes({0x00, 0xD8, 0x61, 0}), L"\uFFFDa"},
      {Bytes({0x00, 0xDC}), L"\uFFFD"},
      {{}, L""},
  };
  for (const auto& c : cases) EXPECT_EQ(reg::FromRegString(c.bytes), c.text);
}

}  // namespace
