// The registry store's listings, copies, moves and deletions, checked against the hive files.
#include <gtest/gtest.h>

#include <sstream>

#include "foundation/reg_storage.h"
#include "platform/last_error.h"
#include "tests/support/registry_sandbox.h"

#if defined(QOR_TEST_HOOKS)
namespace {

namespace reg = platform::registry;
using Names = std::vector<CWString>;

// A machine hive with values of several types, a three-level tree under Src, a sibling key, a key
// whose unnamed value is a DWORD, and a Classes subtree.
constexpr const char* kMachine =
    "Windows Registry Editor Version 5.00\n"
    "[HKEY_LOCAL_MACHINE\\Software\\Src]\n"
    "\"Base\"=\"b\"\n"
    "[HKEY_LOCAL_MACHINE\\Software\\Src\\One]\n"
    "@=\"unnamed\"\n"
    "\"Sz\"=\"s\"\n"
    "\"Dw\"=dword:00000007\n"
    "\"Bin\"=hex:01,02\n"
    "\"Multi\"=hex(7):61,00,00,00,62,00,00,00,00,00\n"
    "\"Exp\"=hex(2):25,00,48,00,00,00\n"
    "[HKEY_LOCAL_MACHINE\\Software\\Src\\One\\Deep]\n"
    "\"D\"=\"d\"\n"
    "[HKEY_LOCAL_MACHINE\\Software\\Src\\Two]\n"
    "[HKEY_LOCAL_MACHINE\\Software\\Sibling]\n"
    "\"Keep\"=\"k\"\n"
    "[HKEY_LOCAL_MACHINE\\Software\\NumberKey]\n"
    "@=dword:00000005\n"
    "\"Named\"=\"n\"\n"
    "[HKEY_LOCAL_MACHINE\\Software\\Classes\\Kind]\n"
    "\"K\"=\"k\"\n"
    "[HKEY_LOCAL_MACHINE\\Software\\Classes\\Kind\\Sub]\n";

// A user hive with one value and one empty child key.
constexpr const char* kUser =
    "Windows Registry Editor Version 5.00\n"
    "[HKEY_CURRENT_USER\\Software\\Mine]\n"
    "\"V\"=\"v\"\n"
    "[HKEY_CURRENT_USER\\Software\\Mine\\Child]\n";

// The hive's keys at or below `prefix` (header text after it), each with its value lines.
std::map<std::string, std::vector<std::string>> KeysUnder(const std::string& hive,
                                                          const std::string& prefix) {
  // Maps each key at or below the prefix to its value lines, in file order. Keys are named by the
  // header text after the prefix, so "" is the prefix key itself. The map sorts keys, but value
  // order still matters in comparisons.
  std::map<std::string, std::vector<std::string>> keys;
  std::istringstream lines(hive);
  std::vector<std::string>* current = nullptr;
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("[")) {
      // Removes the surrounding brackets from the header line.
      const std::string name = line.substr(1, line.size() - 2);
      // Adding "\\" keeps a sibling such as Src2 from matching Src.
      const bool inside = name == prefix || name.starts_with(prefix + "\\");
      // Lines outside the prefix, including the version line, are dropped because current is null.
      current = inside ? &keys[name.substr(prefix.size())] : nullptr;
    } else if (current != nullptr && !line.empty()) {
      current->push_back(line);
    }
  }
  return keys;
}

constexpr const char* kSrc = "HKEY_LOCAL_MACHINE\\Software\\Src";

class RegStorageTreeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    hives.WriteMachine(kMachine);
    hives.WriteUser(kUser);
  }

  // Rereads the machine hive file on every call, so each check sees the latest writes.
  auto Keys(const char* prefix) const { return KeysUnder(hives.ReadMachine(), prefix); }

  qortest::RegistrySandbox hives;
};

TEST_F(RegStorageTreeTest, ValueListingsFollowTheOptions) {
  const struct {
    int allTypes;
    int defaultValue;
    const wchar_t* section;
    Names names;
  } cases[] = {
      {1, 0, L"One", {L"Sz", L"Dw", L"Bin", L"Multi", L"Exp"}},
      {0, 0, L"One", {L"Sz", L"Dw", L"Exp"}},
      {1, 1, L"One", {L"", L"Sz", L"Dw", L"Bin", L"Multi", L"Exp"}},
      {0, 1, L"Two", {L""}},
      {0, 1, L"", {L"Base", L""}},
      {1, 1, L"Missing", {}},
  };
  // Without allTypes, Bin and Multi are left out. With defaultValue, the unnamed name is listed:
  // at its stored position when it exists, and at the end when it does not (Two, the base key). A
  // missing section lists nothing. The "stale" entry shows the output is cleared, and both calls
  // return the same count.
  for (const auto& c : cases) {
    RegStorage store(L"LM\\Software\\Src", 1, 0x100);
    store.SetEnumAllTypes(c.allTypes);
    store.SetEnumDefaultValue(c.defaultValue);
    // An empty section argument needs the base key opened as the section first.
    if (*c.section == 0) store.UseBaseKeyAsSection();
    Names names{L"stale"};
    EXPECT_EQ(store.EnumValueNames(names, c.section), static_cast<int>(c.names.size()))
        << c.allTypes << c.defaultValue << " " << c.section;
    EXPECT_EQ(names, c.names) << c.allTypes << c.defaultValue << " " << c.section;
    int count = -1;
    EXPECT_EQ(store.EnumValueNamesArray(count, c.section), c.names);
    EXPECT_EQ(count, static_cast<int>(c.names.size()));
  }
}

TEST_F(RegStorageTreeTest, SectionListingsAreTheBaseKeys) {
  RegStorage store(L"LM\\Software\\Src", 1, 0x100);
  ASSERT_EQ(store.OpenSection(L"One"), 0);
  Names names;
  // Listings always come from the base key's subkeys, not from the open section's.
  EXPECT_EQ(store.EnumSections(names), 2) << "whatever the section is";
  EXPECT_EQ(names, (Names{L"One", L"Two"}));
  int count = -1;
  EXPECT_EQ(store.EnumSectionsArray(count), (Names{L"One", L"Two"}));
  EXPECT_EQ(count, 2);

  RegStorage missing(L"LM\\Software\\Missing", 1, 0x100);
  EXPECT_EQ(missing.EnumSections(names), 0);
  EXPECT_TRUE(names.empty());
  EXPECT_TRUE(missing.EnumSectionsArray(count).empty());
  EXPECT_EQ(count, 0);
  EXPECT_EQ(missing.EnumValueNames(names, L""), 0);
}

TEST_F(RegStorageTreeTest, StoreCopies) {
  const std::string before = hives.ReadMachine();
  RegStorage store(L"LM\\Software\\Src", 1, 0x100);
  // An empty destination is refused. So is the store's own path in the same view, even written in
  // another case.
  EXPECT_FALSE(store.CopyStorageTo(L""));
  EXPECT_FALSE(store.CopyStorageTo(L"lm\\SOFTWARE\\src")) << "its own path and view";
  EXPECT_EQ(hives.ReadMachine(), before);

  // First level only: the subkeys' values, an empty subkey as an empty key, nothing deeper.
  ASSERT_EQ(store.OpenSection(L"Two"), 0);
  // Without recursion, the copy gets the base key without its values, each first-level subkey with
  // its listed values, and Two as an empty key. Deep is not copied.
  EXPECT_TRUE(store.CopyStorageTo(L"LM\\Software\\Flat"));
  EXPECT_EQ(store.GetSection(), L"Two") << "the section is opened again";
  auto source = Keys(kSrc);
  source["\\One"].erase(source["\\One"].begin());  // the unnamed value is not listed
  EXPECT_EQ(Keys("HKEY_LOCAL_MACHINE\\Software\\Flat"),
            (decltype(source){{"", {}}, {"\\One", source["\\One"]}, {"\\Two", {}}}));

  // Recursive with the unnamed values: the same tree, byte for byte.
  store.SetRecursiveCopy(1);
  store.SetEnumDefaultValue(1);
  store.UseBaseKeyAsSection();
  // With recursion and the unnamed value, the copy equals the source key for key and line for
  // line.
  EXPECT_TRUE(store.CopyStorageTo(L"LM\\Software\\Whole", 0x100));
  EXPECT_EQ(Keys("HKEY_LOCAL_MACHINE\\Software\\Whole"), Keys(kSrc));
  CWString text;
  store.ReadString(text, L"def", L"Base", L"");
  EXPECT_EQ(text, L"b") << "the base key is the section again";

  // Within one store; the 32-bit view of Software is another key.
  RegStorage writable(L"LM\\Software\\Src", 0, 0x100);
  // Within one store, One's values are copied to Copy in source order, without the unnamed value,
  // since that option is off by default.
  EXPECT_TRUE(writable.CopySection(L"One", L"Copy"));
  auto copied = Keys(kSrc)["\\Copy"];
  EXPECT_EQ(copied,
            (std::vector<std::string>{"\"Sz\"=\"s\"", "\"Dw\"=dword:00000007", "\"Bin\"=hex:01,02",
                                      "\"Multi\"=hex(7):61,00,00,00,62,00,00,00,00,00",
                                      "\"Exp\"=hex(2):25,00,48,00,00,00"}));
  // The same path in view 0x200 lands under WOW6432Node. It holds four keys: the base key, One,
  // Two, and the Copy made above.
  EXPECT_TRUE(writable.CopyStorageTo(L"LM\\Software\\Src", 0x200));
  const auto wow = Keys("HKEY_LOCAL_MACHINE\\Software\\WOW6432Node\\Src");
  EXPECT_EQ(wow.size(), 4u);
  EXPECT_EQ(wow.at(""), std::vector<std::string>{}) << "without recursion: no base values";
}

TEST_F(RegStorageTreeTest, CopiesIntoTheirOwnTreeAreRefused) {
  const struct {
    const wchar_t* from;
    int fromView;
    const wchar_t* to;
    int toView;
  } cases[] = {
      {L"LM\\Software\\Src", 0x100, L"LM\\SOFTWARE\\src\\One\\Copy", 0x100},
      {L"CU\\Software\\Mine", 0x100, L"CU\\Software\\Mine", 0x200},
      {L"cu\\Software\\Mine", 0x200, L"CU\\software\\MINE\\Child", 0x100},
      {L"LM", 0x100, L"LM\\Software\\Copy", 0x100},
      {L"CR\\Kind", 0x100, L"LM\\Software\\Classes\\Kind\\Sub", 0x100},
  };
  const std::string machine = hives.ReadMachine();
  const std::string user = hives.ReadUser();
  // A destination equal to or below the source is refused with last error 87, comparing
  // case-insensitively. For CU the views do not separate keys, so a different view is still the
  // same tree. A bare root covers everything, and CR\\Kind is the machine's
  // Software\\Classes\\Kind. Moves are refused as well, and the store keeps its path.
  for (const auto& c : cases) {
    RegStorage store(c.from, 0, c.fromView);
    store.SetRecursiveCopy(1);
    platform::SetLastError(0);
    EXPECT_FALSE(store.CopyStorageTo(c.to, c.toView)) << c.from << " to " << c.to;
    EXPECT_EQ(platform::LastError(), 87) << c.from << " to " << c.to;
    EXPECT_FALSE(store.MoveStorageTo(c.to, c.toView, 0)) << c.from << " to " << c.to;
    EXPECT_EQ(store.GetPath(), c.from) << "not re-pointed";
  }
  RegStorage store(L"LM\\Software\\Src", 0, 0x100);
  // A section copy into its own subtree, onto its own name in another case, or from an empty name
  // is refused. Neither hive changes.
  EXPECT_FALSE(store.CopySection(L"One", L"one\\Deep\\X"));
  EXPECT_FALSE(store.CopySection(L"One", L"ONE"));
  EXPECT_FALSE(store.CopySection(L"", L"Three"));
  EXPECT_EQ(hives.ReadMachine(), machine);
  EXPECT_EQ(hives.ReadUser(), user);
}

TEST_F(RegStorageTreeTest, Moves) {
  const auto source = Keys(kSrc);
  RegStorage kept(L"LM\\Software\\Src", 0, 0x100);
  // A third argument of 1 keeps the source. The store is still moved to the copy, and reads now
  // come from there.
  EXPECT_TRUE(kept.MoveStorageTo(L"LM\\Software\\Kept", 0x100, 1));
  EXPECT_EQ(Keys(kSrc), source);
  EXPECT_EQ(kept.GetPath(), L"LM\\Software\\Kept");
  kept.UseBaseKeyAsSection();
  CWString text;
  kept.ReadString(text, L"def", L"Base", L"");
  EXPECT_EQ(text, L"b") << "re-pointed at the copy";

  // Default options still move everything: base values, the unnamed text, every depth.
  RegStorage store(L"LM\\Software\\Src", 0, 0x100);
  // A move copies with recursion and the unnamed value, even when those options are off, and then
  // turns them off again.
  EXPECT_TRUE(store.MoveStorageTo(L"LM\\Software\\Moved", 0x100, 0));
  EXPECT_EQ(Keys("HKEY_LOCAL_MACHINE\\Software\\Moved"), source);
  EXPECT_TRUE(Keys(kSrc).empty());
  EXPECT_EQ(store.GetEnumDefaultValue() + store.GetRecursiveCopy(), 0) << "options restored";
  EXPECT_EQ(store.GetPath(), L"LM\\Software\\Moved");

  // Refusals: a read-only store that would have to delete, and an unnamed number (stored
  // only as text by the store's own rule).
  const std::string before = hives.ReadMachine();
  RegStorage readOnly(L"LM\\Software\\Moved", 1, 0x100);
  // A read-only store refuses before copying anything, so not even the destination appears.
  EXPECT_FALSE(readOnly.MoveStorageTo(L"LM\\Software\\Elsewhere", 0x100, 0));
  EXPECT_EQ(hives.ReadMachine(), before);
  const auto numberKey = Keys("HKEY_LOCAL_MACHINE\\Software\\NumberKey");
  RegStorage number(L"LM\\Software\\NumberKey", 0, 0x100);
  platform::SetLastError(0);
  // The unnamed DWORD value makes the move fail with 87 before anything is deleted. The store
  // keeps its path.
  EXPECT_FALSE(number.MoveStorageTo(L"LM\\Software\\NumberMoved", 0x100, 0));
  EXPECT_EQ(platform::LastError(), 87);
  EXPECT_EQ(Keys("HKEY_LOCAL_MACHINE\\Software\\NumberKey"), numberKey) << "nothing deleted";
  EXPECT_EQ(number.GetPath(), L"LM\\Software\\NumberKey");
}

TEST_F(RegStorageTreeTest, ValueAndSectionDeletions) {
  RegStorage store(L"LM\\Software\\Src", 0, 0x100);
  // DeleteValue records the value name. Deleting it again returns 2.
  EXPECT_EQ(store.DeleteValue(L"Sz", L"One"), 0);
  EXPECT_EQ(store.GetValueName(), L"Sz");
  EXPECT_EQ(store.DeleteValue(L"Sz", L"One"), 2);
  EXPECT_EQ(store.DeleteValue(L"", L"One"), 0) << "the unnamed value";
  // A missing section counts as nothing to delete and returns 0. One keeps 4 of its 6 value lines.
  EXPECT_EQ(store.DeleteValue(L"x", L"Missing"), 0) << "no section: nothing to delete";
  EXPECT_EQ(Keys(kSrc)["\\One"].size(), 4u);

  ASSERT_EQ(store.OpenSection(L"One"), 0);
  // Section names are matched ignoring case here. The open section is closed first, and Deep goes
  // with One, leaving the base key and Two.
  EXPECT_EQ(store.DeleteSection(L"one"), 0);
  EXPECT_EQ(store.GetSection(), L"") << "the current section is closed first";
  EXPECT_EQ(store.DeleteSection(L"One"), 2);
  // An empty name is refused with 87 and never deletes the base key.
  EXPECT_EQ(store.DeleteSection(L""), 87) << "never the base key itself";
  auto keys = Keys(kSrc);
  EXPECT_EQ(keys.size(), 2u);
  EXPECT_EQ(keys.count("\\Two"), 1u);

  const std::string before = hives.ReadMachine();
  RegStorage readOnly(L"LM\\Software\\Src", 1, 0x100);
  // Read-only deletions report 5 or false and leave the hive untouched.
  EXPECT_EQ(readOnly.DeleteValue(L"Base", L""), 5);
  EXPECT_EQ(readOnly.DeleteSection(L"Two"), 5);
  EXPECT_FALSE(readOnly.DeleteStorage(true));
  EXPECT_EQ(readOnly.DeleteBaseKeyIfEmpty(), 5);
  EXPECT_EQ(hives.ReadMachine(), before);
}

TEST_F(RegStorageTreeTest, StoreDeletions) {
  RegStorage store(L"LM\\Software\\Src", 0, 0x100);
  // Without recursion, the delete fails while values and subkeys remain, and DeleteBaseKeyIfEmpty
  // returns 4307.
  EXPECT_FALSE(store.DeleteStorage(false)) << "values and subkeys stay";
  EXPECT_EQ(store.DeleteBaseKeyIfEmpty(), 4307);
  EXPECT_EQ(Keys(kSrc).size(), 4u);

  RegStorage missing(L"LM\\Software\\Missing", 0, 0x100);
  // A missing key reports 2 here, but DeleteStorage treats it as already deleted in both modes.
  EXPECT_EQ(missing.DeleteBaseKeyIfEmpty(), 2);
  EXPECT_TRUE(missing.DeleteStorage(false));
  EXPECT_TRUE(missing.DeleteStorage(true));

  // The store is opened again before the recursive delete. The sibling key outlives it.
  ASSERT_EQ(store.Open(L"LM\\Software\\Src"), 0);
  EXPECT_TRUE(store.DeleteStorage(true));
  EXPECT_TRUE(Keys(kSrc).empty());
  EXPECT_EQ(Keys("HKEY_LOCAL_MACHINE\\Software\\Sibling").size(), 1u);

  // Only Kind's own values go; its Sub key stays. A missing key is ignored.
  DeleteRegistryValues(reg::Root::LocalMachine, L"Software\\Classes\\Kind", 0x100);
  DeleteRegistryValues(reg::Root::LocalMachine, L"Software\\Missing", 0x100);
  EXPECT_EQ(Keys("HKEY_LOCAL_MACHINE\\Software\\Classes\\Kind"),
            (decltype(Keys("")){{"", {}}, {"\\Sub", {}}}));
  // The tree below Classes is removed, but the Classes key itself stays, now empty. A missing key
  // returns 2.
  EXPECT_EQ(DeleteRegistryKeyTree(reg::Root::LocalMachine, L"Software\\Classes", 0x100), 0);
  EXPECT_EQ(Keys("HKEY_LOCAL_MACHINE\\Software\\Classes"), (decltype(Keys("")){{"", {}}}));
  EXPECT_EQ(DeleteRegistryKeyTree(reg::Root::LocalMachine, L"Software\\Missing", 0x100), 2);
}

TEST_F(RegStorageTreeTest, DeletionsEndAtAKeyThatStays) {
  const std::string before = hives.ReadMachine();
  // The sandbox is told to fail writes of the machine hive file with 5. Each deletion then reports
  // 5 or false, and the file keeps its original text.
  hives.env.Set("QOR_TEST_FILE_FAULTS", "replace:5:" + hives.MachineFile());
  RegStorage store(L"LM\\Software\\Src", 0, 0x100);
  EXPECT_EQ(store.DeleteSection(L"One"), 5);
  EXPECT_EQ(DeleteRegistryKeyTree(reg::Root::LocalMachine, L"Software\\Src", 0x100), 5);
  EXPECT_FALSE(store.DeleteStorage(true));
  EXPECT_EQ(hives.ReadMachine(), before);
}

}  // namespace
#endif
