// The registry store: store paths, sections, typed reads and writes.
#include "foundation/reg_storage.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>

#include "foundation/integer_text.h"
#include "tests/support/registry_sandbox.h"

namespace {

namespace reg = platform::registry;

// ReadInteger follows wcstol parsing rules. It skips leading whitespace, accepts a sign, and
// allows a "0x" prefix in radix 16. Radix 0 chooses hex for "0x", octal for a leading 0, and
// decimal otherwise. It stops at the first invalid digit, and a prefix with no digits gives 0. A
// radix of 1 or 37 gives 0. Out-of-range text clamps to the 64-bit limits.
TEST(IntegerTextTest, ReadsAsWcstolWithClamping) {
  const struct {
    const wchar_t* text;
    int radix;
    std::int64_t value;
  } cases[] = {
      {L"10", 16, 16},
      {L"  \t-1", 16, -1},
      {L"0x1F", 16, 31},
      {L"0X1fz", 16, 31},
      {L"0x", 16, 0},
      {L"0xg", 16, 0},
      {L"zz", 16, 0},
      {L"+7", 10, 7},
      {L"0x1F", 0, 31},
      {L"017", 0, 15},
      {L"17", 0, 17},
      {L"z", 36, 35},
      {L"12", 1, 0},
      {L"12", 37, 0},
      {L"99999999999999999999", 10, LLONG_MAX},
      {L"-99999999999999999999", 10, LLONG_MIN},
      {L"-9223372036854775808", 10, LLONG_MIN},
      {L"9223372036854775807", 10, LLONG_MAX},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ReadInteger(c.text, c.radix), c.value) << c.text << " radix " << c.radix;
  }
  // ReadClampedInt clamps further, to int range. "ffffffff" exceeds INT_MAX, and "-80000000" lands
  // exactly on INT_MIN.
  EXPECT_EQ(ReadClampedInt(L"ffffffff", 16), INT_MAX);
  EXPECT_EQ(ReadClampedInt(L"-ffffffff", 16), INT_MIN);
  EXPECT_EQ(ReadClampedInt(L"-80000000", 16), INT_MIN);
}

#if defined(QOR_TEST_HOOKS)

// A .reg-format hive that the sandbox loads as the machine hive. It has string, DWORD, malformed
// DWORD, expand-string, QWORD and binary values, plus one subkey.
constexpr const char* kHive =
    "Windows Registry Editor Version 5.00\n"
    "[HKEY_LOCAL_MACHINE\\Software\\Test]\n"
    "@=\"unnamed\"\n"
    "\"Sz10\"=\"10\"\n"
    "\"SzZz\"=\"zz\"\n"
    "\"SzNeg\"=\"-1\"\n"
    "\"SzHexMax\"=\"ffffffff\"\n"
    "\"SzSpace\"=\"  0x1F\"\n"
    "\"SzHuge\"=\"99999999999999999999\"\n"
    "\"Dw10\"=dword:0000000a\n"
    "\"DwHigh\"=dword:ffffffff\n"
    "\"DwShort\"=hex(4):01,02\n"
    "\"Expand\"=hex(2):25,00,48,00,4f,00,4d,00,45,00,25,00,00,00\n"
    "\"Qw\"=hex(b):00,00,00,00,01,00,00,00\n"
    "\"Bin\"=hex:01,02\n"
    "[HKEY_LOCAL_MACHINE\\Software\\Test\\Sub]\n"
    "\"Inner\"=\"inner\"\n";

class RegStorageTest : public ::testing::Test {
 protected:
  // Each test starts from this same hive, so writes in one test never reach another.
  void SetUp() override { hives.WriteMachine(kHive); }

  // The type and text of a value as the registry holds it.
  std::pair<std::uint32_t, std::wstring> Stored(const wchar_t* key, const wchar_t* name) {
    // Reads the registry directly in the 64-bit view rather than through RegStorage. A missing key
    // or value gives kTypeNone with "<missing>", and only string values come with text.
    reg::Key opened;
    reg::RegValue value;
    if (reg::OpenKey(reg::Root::LocalMachine, key, reg::Access::Read, reg::kView64, opened) != 0 ||
        reg::GetValue(opened, name, value) != 0) {
      return {reg::kTypeNone, L"<missing>"};
    }
    return {value.type, value.type == reg::kTypeString ? reg::FromRegString(value.bytes) : L""};
  }

  qortest::RegistrySandbox hives;
};

TEST_F(RegStorageTest, PathForms) {
  const struct {
    const wchar_t* path;
    int result;
    const wchar_t* withoutRoot;
  } cases[] = {
      {L"LM\\Software\\Test", 0, L"Software\\Test"},
      {L"lm\\sOFTWARE\\test", 0, L"sOFTWARE\\test"},
      {L"LMSoftware\\Test", 0, L"oftware\\Test"},
      {L"LM", 0, L""},
      {L"LMX", 2, L""},
      {L"LM\\Software\\Missing", 2, L"Software\\Missing"},
      {L"CU\\Software", 2, L"Software"},
      {L"cr", 0, L""},
      {L"US\\x", 2, L"x"},
      {L"XX\\Software", 87, L"Software"},
      {L"L", 87, L""},
      {L"", 87, L""},
  };
  // The root is the first two characters, matched ignoring case. The next character is skipped
  // whatever it is, so "LMSoftware" leaves "oftware". An unknown or too-short root returns 87 and
  // leaves the store on its earlier path and root. A missing key returns 2. The fixture writes
  // only the machine hive, so "CU\\Software" is missing.
  for (const auto& c : cases) {
    RegStorage store(L"LM\\Software", 1, 0x100);
    EXPECT_EQ(store.Open(c.path), c.result) << c.path;
    EXPECT_EQ(store.GetRootKey().has_value(), c.result != 87) << c.path;
    EXPECT_EQ(store.GetPath(), c.result == 87 ? L"LM\\Software" : c.path) << c.path;
    RegStorage constructed(c.path, 1, 0x100);
    EXPECT_EQ(constructed.GetPathWithoutRoot(), c.withoutRoot) << c.path;
  }

  RegStorage store(L"LM\\Software\\Test", 1, 0x100);
  store.UseBaseKeyAsSection();
  // The rejected Open leaves the previously opened keys in use, so a read still reaches the base
  // key's unnamed value.
  EXPECT_EQ(store.Open(L"ZZ\\Other"), 87);
  CWString text;
  store.ReadString(text, L"def", L"", L"");
  EXPECT_EQ(text, L"unnamed") << "a bad root code keeps the open keys";
}

TEST_F(RegStorageTest, SectionsAndTheBaseKey) {
  RegStorage store(L"LM\\Software\\Test", 1, 0x100);
  CWString text;
  int number = 5;
  std::int64_t wide = 5;
  // Until a section is chosen, reads fail. ReadString falls back to "def" and returns its length
  // 3, the typed reads return 1627, and GetDword returns its default.
  EXPECT_EQ(store.ReadString(text, L"def", L"Sz10", L""), 3);
  EXPECT_EQ(text, L"def") << "no section until UseBaseKeyAsSection";
  EXPECT_EQ(store.ReadValue(&text, nullptr, nullptr, nullptr, L"Sz10", L""), 3);
  EXPECT_EQ(store.ReadDword(L"Sz10", L"", number, 16), 1627);
  EXPECT_EQ(store.ReadQword(L"Sz10", L"", wide, 16), 1627);
  EXPECT_EQ(store.GetDword(L"Sz10", L"", 77), 77);

  EXPECT_EQ(store.UseBaseKeyAsSection(), 0);
  // Now the string "10" is parsed in GetDword's radix 16, giving 16.
  EXPECT_EQ(store.GetDword(L"Sz10", L"", 77), 16);
  EXPECT_EQ(store.GetValueName(), L"Sz10");

  EXPECT_EQ(store.OpenSection(L"Sub"), 0);
  EXPECT_EQ(store.GetSection(), L"Sub");
  store.ReadString(text, L"def", L"Inner", L"");
  EXPECT_EQ(text, L"inner") << "an empty name keeps the section";
  // Names are compared exactly, so "SUB" does not count as the open section and is opened again.
  EXPECT_EQ(store.OpenSection(L"SUB"), 0) << "names compare exactly: opened again";
  // A failed open still records the name. Reads then fall back to the default and return its
  // length 3.
  EXPECT_EQ(store.OpenSection(L"Missing"), 2);
  EXPECT_EQ(store.GetSection(), L"Missing") << "a failed open keeps the name";
  EXPECT_EQ(store.ReadString(text, L"def", L"Inner", L""), 3);
  // An empty name returns 0 because the base key is still open. A non-empty section argument to
  // ReadString opens that section for the read.
  EXPECT_EQ(store.OpenSection(L""), 0) << "the base key is still open";
  store.ReadString(text, L"def", L"Inner", L"Sub");
  EXPECT_EQ(text, L"inner");
  store.CloseSection();
  EXPECT_EQ(store.GetSection(), L"");

  // Use32BitView returns the new view, 0x200, and closes the store. ResetOptions(1) reopens in
  // that view, gets 2 because the key is absent there, and makes the four option getters sum to 4.
  EXPECT_EQ(store.Use32BitView(), 0x200);
  store.UseBaseKeyAsSection();
  EXPECT_EQ(store.GetDword(L"Sz10", L"", 77), 77) << "a view change closes the store";
  EXPECT_EQ(store.ResetOptions(1), 2) << "reopened in the 32-bit view, where the key is missing";
  EXPECT_EQ(store.GetEnumAllTypes() + store.GetEnumDefaultValue() + store.GetRecursiveCopy() +
                store.GetNumbersAsText(),
            4);
  // In view 0x100 the key exists, so ResetOptions(1) returns 0. ResetOptions(0) leaves the store
  // closed, as the GetDword default below shows.
  store.SetView(0x100);
  EXPECT_EQ(store.ResetOptions(1), 0);
  EXPECT_EQ(store.ResetOptions(0), 0);
  store.UseBaseKeyAsSection();
  EXPECT_EQ(store.GetDword(L"Sz10", L"", 77), 77) << "closed";

  store.SetNumbersAsText(0);
  // The path comes from the first argument. Read-only, the view and options come from the other
  // store, including the numbersAsText just set to 0.
  const RegStorage like(L"LM\\Software\\Test", store);
  EXPECT_EQ(like.IsReadOnly(), 1);
  EXPECT_EQ(like.GetView(), 0x100);
  EXPECT_EQ(like.GetNumbersAsText(), 0);
  EXPECT_EQ(like.GetEnumDefaultValue(), 1);

  // Reset empties the path, root, view and read-only flag, so even the base key cannot be opened
  // (87).
  store.Reset();
  EXPECT_EQ(store.GetPath(), L"");
  EXPECT_FALSE(store.GetRootKey().has_value());
  EXPECT_EQ(store.GetView(), 0);
  EXPECT_EQ(store.IsReadOnly(), 0);
  EXPECT_EQ(store.OpenSection(L""), 87) << "no key open at all";
}

TEST_F(RegStorageTest, TypedReads) {
  const struct {
    const wchar_t* name;
    int dword;            // GetDword with the default 77
    const wchar_t* text;  // ReadString with the default "def"
  } cases[] = {
      {L"Sz10", 16, L"10"},           {L"SzZz", 0, L"zz"},
      {L"SzNeg", -1, L"-1"},          {L"SzHexMax", 0x7FFFFFFF, L"ffffffff"},
      {L"SzSpace", 31, L"  0x1F"},    {L"Dw10", 10, L"10"},
      {L"DwHigh", -1, L"4294967295"}, {L"DwShort", 77, L"def"},
      {L"Expand", 77, L"%HOME%"},     {L"Qw", 77, L"4294967296"},
      {L"Bin", 77, L"def"},           {L"Missing", 77, L"def"},
  };
  // GetDword parses strings in radix 16, clamping ffffffff to INT_MAX. It returns DWORDs bit for
  // bit, so DwHigh gives -1. It uses the default for other types and the short DWORD. ReadString
  // prints DWORDs and QWORDs as unsigned decimals and returns the expand string unexpanded. It
  // falls back to "def" for binary, short or missing values. Its return value is the length of the
  // resulting text.
  RegStorage store(L"LM\\Software\\Test", 1, 0x100);
  store.UseBaseKeyAsSection();
  for (const auto& c : cases) {
    EXPECT_EQ(store.GetDword(c.name, L"", 77), c.dword) << c.name;
    CWString text;
    EXPECT_EQ(store.ReadString(text, L"def", c.name, L""), static_cast<int>(wcslen(c.text)));
    EXPECT_EQ(text, c.text) << c.name;
  }

  const struct {
    const wchar_t* name;
    int result;
    std::int64_t value;  // starting at 5
  } qwords[] = {
      {L"Qw", 0, 4294967296},
      {L"DwHigh", 0, 4294967295},
      {L"SzHuge", 0, LLONG_MAX},
      {L"SzNeg", 0, -1},
      {L"Bin", 0, 5},
      {L"DwShort", 13, 5},
      {L"Missing", 2, 5},
  };
  // Radix 16 turns SzHuge into LLONG_MAX. A binary value returns 0 but leaves the output at 5. The
  // short DWORD returns 13 and a missing value returns 2, both leaving 5.
  for (const auto& q : qwords) {
    std::int64_t value = 5;
    EXPECT_EQ(store.ReadQword(q.name, L"", value, 16), q.result) << q.name;
    EXPECT_EQ(value, q.value) << q.name;
  }
  int number = 5;
  EXPECT_EQ(store.ReadDword(L"Sz10", L"", number, 10), 0);
  EXPECT_EQ(number, 10) << "the radix is the caller's";

  CWString text;
  std::vector<std::uint8_t> bytes;
  std::uint32_t size = 0, type = 0;
  EXPECT_EQ(store.ReadValue(&text, &bytes, &size, &type, L"Sz10", L""), 0);
  // Two UTF-16 characters plus the terminator take 6 bytes. A DWORD read this way also fills the
  // text, with "10".
  EXPECT_EQ(size, 6u);
  EXPECT_EQ(type, reg::kTypeString);
  EXPECT_EQ(store.ReadValue(&text, &bytes, &size, &type, L"Dw10", L""), 0);
  EXPECT_EQ(text, L"10");
  EXPECT_EQ(type, reg::kTypeDword);
  EXPECT_EQ(store.ReadBinary(&text, &bytes, &size, &type, L"Bin", L""), 0);
  EXPECT_EQ(bytes, (std::vector<std::uint8_t>{1, 2}));
  EXPECT_EQ(size, 2u);
  // With no buffers, only the size is reported. It is 3, one more than the 2 stored bytes.
  EXPECT_EQ(store.ReadValue(nullptr, nullptr, &size, &type, L"Bin", L""), 0);
  EXPECT_EQ(size, 3u) << "without a buffer: the size to allocate";
  EXPECT_EQ(store.ReadValue(nullptr, nullptr, &size, &type, L"Missing", L""), 2);
}

TEST_F(RegStorageTest, Writes) {
  // A writable store. Each case below sets numbersAsText, writes through its lambda, and then
  // checks the key the write landed in.
  RegStorage store(L"LM\\Software\\Test", 0, 0x100);
  const std::uint8_t two[] = {1, 2};
  const struct {
    int numbersAsText;
    const char* what;
    bool ok;
    std::function<bool(RegStorage&)> write;
    const wchar_t* name;
    std::uint32_t type;
    const wchar_t* text;
  } cases[] = {
      {0, "named DWORD", true, [](RegStorage& s) { return s.WriteDword(300, L"N", L""); }, L"N",
       reg::kTypeDword, L""},
      {1, "named DWORD as text", true, [](RegStorage& s) { return s.WriteDword(300, L"T", L""); },
       L"T", reg::kTypeDword, L""},
      {1, "unnamed DWORD", true, [](RegStorage& s) { return s.WriteDword(300, L"", L""); }, L"",
       reg::kTypeString, L"300"},
      {1, "unnamed negative", true,
       [](RegStorage& s) { return s.WriteDword(static_cast<std::uint32_t>(-5), L"", L"Sub"); }, L"",
       reg::kTypeString, L"-5"},
      {1, "unnamed QWORD", true, [](RegStorage& s) { return s.WriteQword(1ull << 40, L"", L"Q"); },
       L"", reg::kTypeString, L"1099511627776"},
      {0, "unnamed DWORD refused", false,
       [](RegStorage& s) { return s.WriteDword(1, L"", L"Refused"); }, L"", reg::kTypeNone,
       L"<missing>"},
      {0, "unnamed QWORD refused", false,
       [](RegStorage& s) { return s.WriteQword(1, L"", L"Refused"); }, L"", reg::kTypeNone,
       L"<missing>"},
      {1, "unnamed binary refused", false,
       [&](RegStorage& s) { return s.WriteValue(reg::kTypeBinary, two, L"", L"Refused"); }, L"",
       reg::kTypeNone, L"<missing>"},
      {0, "unnamed binary", true,
       [&](RegStorage& s) { return s.WriteValue(reg::kTypeBinary, two, L"", L"Bin"); }, L"",
       reg::kTypeBinary, L""},
      {0, "unnamed string", true, [](RegStorage& s) { return s.WriteString(L"text", L"", L"Str"); },
       L"", reg::kTypeString, L"text"},
  };
  for (const auto& c : cases) {
    store.SetNumbersAsText(c.numbersAsText);
    EXPECT_EQ(c.write(store), c.ok) << c.what;
    // The key to check comes from the section the write left open. CloseSection afterwards returns
    // the next case to the base key.
    const std::wstring key = std::wstring(L"Software\\Test") +
                             (store.GetSection().empty() ? L"" : L"\\" + store.GetSection());
    EXPECT_EQ(Stored(key.c_str(), c.name), std::make_pair(c.type, std::wstring(c.text))) << c.what;
    store.CloseSection();
  }
  // No refused write created its "Refused" section in the hive file.
  EXPECT_EQ(hives.ReadMachine().find("Refused"), std::string::npos) << "a refusal creates nothing";
  // WriteRawValue returns a status code, 0 here, rather than a bool.
  EXPECT_EQ(store.WriteRawValue(reg::kTypeBinary, two, L"", L"Refused2"), 0);

  RegStorage fresh(L"LM\\Software\\Fresh\\Base", 0, 0x100);
  // The base key path does not exist yet, and a write with an empty section creates it.
  EXPECT_TRUE(fresh.WriteString(L"v", L"Value", L"")) << "an empty section reaches the base key";
  EXPECT_EQ(Stored(L"Software\\Fresh\\Base", L"Value"),
            std::make_pair(reg::kTypeString, std::wstring(L"v")));
  // Nested sections are created in one call. An empty name is refused. The new key holds no
  // unnamed value, but opening it directly succeeds.
  EXPECT_TRUE(fresh.OpenOrCreateSection(L"New\\Deep"));
  EXPECT_FALSE(fresh.OpenOrCreateSection(L""));
  EXPECT_EQ(Stored(L"Software\\Fresh\\Base\\New\\Deep", L"").second, L"<missing>");
  reg::Key deep;
  EXPECT_EQ(reg::OpenKey(reg::Root::LocalMachine, L"Software\\Fresh\\Base\\New\\Deep",
                         reg::Access::Read, reg::kView64, deep),
            0);
}

TEST_F(RegStorageTest, ReadOnlyStoresChangeNothing) {
  const std::string before = hives.ReadMachine();
  RegStorage store(L"LM\\Software\\Test", 1, 0x100);
  const std::uint8_t one[] = {1};
  // Read-only refusals return 5 from status-returning calls and false from bool ones.
  EXPECT_EQ(store.WriteRawValue(reg::kTypeBinary, one, L"x", L""), 5);
  EXPECT_FALSE(store.WriteDword(1, L"x", L""));
  EXPECT_FALSE(store.WriteQword(1, L"x", L""));
  EXPECT_FALSE(store.WriteString(L"v", L"x", L"Sub"));
  EXPECT_FALSE(store.WriteValue(reg::kTypeBinary, one, L"x", L""));
  // Opening an existing section needs no write, so it succeeds. Creating a new one fails.
  EXPECT_TRUE(store.OpenOrCreateSection(L"Sub")) << "both keys open";
  EXPECT_FALSE(store.OpenOrCreateSection(L"NewSection"));
  EXPECT_EQ(store.CreateKeys(false), 5);
  RegStorage missing(L"LM\\Software\\NotThere", 1, 0x100);
  EXPECT_EQ(missing.CreateKeys(true), 5);
  // The hive file is byte-for-byte unchanged after every refused write.
  EXPECT_EQ(hives.ReadMachine(), before);
}

#endif

}  // namespace
