// Registry keys and values through the public calls: names, paths, order, views and roots.
#include <gtest/gtest.h>

#include "platform/edition.h"
#include "platform/registry.h"
#include "tests/support/registry_sandbox.h"

#if defined(QOR_TEST_HOOKS)
namespace {

namespace reg = platform::registry;
using reg::Access;
using reg::Key;
using reg::Root;

// Packs the value low byte first, so Dword(7) gives {7, 0, 0, 0} and Dword(0x01020304) gives {4,
// 3, 2, 1}; the export check below expects this to appear as dword:00000007.
std::vector<std::uint8_t> Dword(std::uint32_t value) {
  return {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
          static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
}

// Asks for index 0, 1, 2… until EnumSubkey returns anything other than 0, so an error at some
// index ends the list the same way running past the end does.
std::vector<std::wstring> Subkeys(const Key& key) {
  std::vector<std::wstring> names;
  std::wstring name;
  // The same name buffer is refilled by each call and copied into the list.
  for (std::uint32_t i = 0; reg::EnumSubkey(key, i, name) == 0; ++i) names.push_back(name);
  return names;
}

std::vector<std::wstring> ValueNames(const Key& key) {
  std::vector<std::wstring> names;
  std::wstring name;
  std::uint32_t type = 0;
  // The type out-parameter is required by EnumValue but ignored here; only the names are
  // collected, in the order EnumValue gives them.
  for (std::uint32_t i = 0; reg::EnumValue(key, i, name, type) == 0; ++i) names.push_back(name);
  return names;
}

std::wstring TextValue(const Key& key, const wchar_t* name) {
  reg::RegValue value;
  // Any nonzero result from GetValue yields "<missing>"; the bytes are decoded as a string
  // whatever the value's type is.
  return reg::GetValue(key, name, value) == 0 ? reg::FromRegString(value.bytes) : L"<missing>";
}

class RegistryKeysTest : public ::testing::Test {
 protected:
  // gtest builds a new fixture for each test, so every test starts with its own sandboxed machine
  // and user hives.
  qortest::RegistrySandbox hives;
};

TEST_F(RegistryKeysTest, KeysValuesAndTheirOrder) {
  Key key;
  bool created = false;
  ASSERT_EQ(
      reg::CreateKey(Root::LocalMachine, L"Software\\Test\\Deep", reg::kView64, key, &created), 0);
  EXPECT_TRUE(created);
  // The second call differs in case and ends in a separator yet finds the key made above, so
  // created stays false and key now refers to Software\Test rather than Deep.
  ASSERT_EQ(reg::CreateKey(Root::LocalMachine, L"SOFTWARE\\test\\", reg::kView64, key, &created),
            0);
  EXPECT_FALSE(created);

  for (const wchar_t* name : {L"Alpha", L"beta", L"Gamma"}) {
    EXPECT_EQ(reg::SetValue(key, name, reg::kTypeString, reg::ToRegString(name)), 0);
  }
  // Writing "ALPHA" changes the type and data of the existing "Alpha" entry; the enumeration below
  // shows it keeps both its spelling and its first place.
  EXPECT_EQ(reg::SetValue(key, L"ALPHA", reg::kTypeDword, Dword(7)), 0) << "keeps place and case";
  // The lookup ignores case, so "BETA" removes "beta"; the second delete then finds nothing and
  // returns 2.
  EXPECT_EQ(reg::DeleteValue(key, L"BETA"), 0);
  EXPECT_EQ(reg::DeleteValue(key, L"beta"), 2);
  // A value re-created after deletion goes to the end of the list, and the empty name is the
  // unnamed value, exported as @.
  EXPECT_EQ(reg::SetValue(key, L"Beta", reg::kTypeBinary, {}), 0);
  EXPECT_EQ(reg::SetValue(key, L"", reg::kTypeString, reg::ToRegString(L"unnamed")), 0);
  // Values come back in insertion order, not sorted: Alpha, Gamma, then the re-added Beta, then
  // the unnamed value.
  EXPECT_EQ(ValueNames(key), (std::vector<std::wstring>{L"Alpha", L"Gamma", L"Beta", L""}));

  reg::RegValue value;
  EXPECT_EQ(reg::GetValue(key, L"alpha", value), 0);
  EXPECT_EQ(value.type, reg::kTypeDword);
  EXPECT_EQ(value.bytes, Dword(7));
  EXPECT_EQ(reg::GetValue(key, L"missing", value), 2);

  std::uint32_t subkeys = 0, values = 0;
  EXPECT_EQ(reg::CountEntries(key, subkeys, values), 0);
  // Test has one subkey, Deep, and four values.
  EXPECT_EQ(subkeys, 1u);
  EXPECT_EQ(values, 4u);
  std::wstring name;
  std::uint32_t type = 0;
  // With one subkey, index 1 is past the end; the same code, 259, ends value enumeration at index
  // 4.
  EXPECT_EQ(reg::EnumSubkey(key, 1, name), 259);
  EXPECT_EQ(reg::EnumValue(key, 4, name, type), 259);

  // Key names keep the case they had when first created, not the "SOFTWARE\test" spelling of the
  // later call; Software appears as an empty section, and the empty binary value is written as
  // "hex:".
  EXPECT_EQ(hives.ReadMachine(),
            "Windows Registry Editor Version 5.00\n\n"
            "[HKEY_LOCAL_MACHINE\\Software]\n\n"
            "[HKEY_LOCAL_MACHINE\\Software\\Test]\n"
            "\"Alpha\"=dword:00000007\n\"Gamma\"=\"Gamma\"\n\"Beta\"=hex:\n@=\"unnamed\"\n\n"
            "[HKEY_LOCAL_MACHINE\\Software\\Test\\Deep]\n\n");

  Key reader;
  ASSERT_EQ(reg::OpenKey(Root::LocalMachine, L"software\\TEST", Access::Read, reg::kView64, reader),
            0);
  // Both writes and key deletes through a read-only handle are refused with 5.
  EXPECT_EQ(reg::SetValue(reader, L"x", reg::kTypeBinary, {}), 5) << "read handle";
  EXPECT_EQ(reg::DeleteKey(reader, L"Deep", reg::kView64), 5) << "read handle";
  // The reader handle is reused as the output; the failed open must leave it closed instead of
  // still pointing at Software\Test.
  EXPECT_EQ(reg::OpenKey(Root::LocalMachine, L"Software\\Nope", Access::Read, reg::kView64, reader),
            2);
  EXPECT_FALSE(reader.IsOpen()) << "a failed open leaves the handle closed";

  // Test still holds Deep, so deleting it is refused with the same 5 a read handle gets.
  EXPECT_EQ(reg::DeleteKey(Root::LocalMachine, L"Software\\Test", reg::kView64), 5)
      << "has subkeys";
  EXPECT_EQ(reg::DeleteKey(Root::LocalMachine, L"Software\\Test\\Nope", reg::kView64), 2);
  // An empty path would name the root itself, which is rejected with 87 rather than deleted.
  EXPECT_EQ(reg::DeleteKey(Root::LocalMachine, L"", reg::kView64), 87);
  // Deletes relative to an open handle, matching "Deep" without regard to case.
  EXPECT_EQ(reg::DeleteKey(key, L"deep", reg::kView64), 0);
  EXPECT_EQ(Subkeys(key), std::vector<std::wstring>{});

  Key walker;
  ASSERT_EQ(reg::OpenKey(Root::LocalMachine, L"Software", Access::Read, reg::kView64, walker), 0);
  // Parent and output are the same object, so OpenKey must finish using the parent before it
  // overwrites the handle; the four values set earlier are then visible through it.
  EXPECT_EQ(reg::OpenKey(walker, L"Test", Access::Read, reg::kView64, walker), 0)
      << "opened into its own parent's handle";
  EXPECT_EQ(ValueNames(walker).size(), 4u);
}

TEST_F(RegistryKeysTest, PathAndNameRules) {
  Key key;
  // The created flag is optional and left out here.
  ASSERT_EQ(reg::CreateKey(Root::LocalMachine, L"Software", reg::kView64, key), 0);
  const struct {
    std::wstring sub;
    int expected;
  } paths[] = {
      {L"", 0},
      {L"Software", 0},
      {L"Software\\", 0},
      {L"Software\\\\", 87},
      {L"\\Software", 87},
      {L"Software\\\\x", 87},
      {L"a\x01", 87},
      {std::wstring(255, L'k'), 2},
      {std::wstring(256, L'k'), 87},
  };
  for (const auto& p : paths) {
    Key opened;
    EXPECT_EQ(reg::OpenKey(Root::LocalMachine, p.sub, Access::Read, reg::kView64, opened),
              p.expected)
        << p.sub.size();
  }
  Key opened;
  // 0x300 and 0x100 | 0x200 are the same value; the test expects 87 for it either way, and the
  // failed open leaves opened closed.
  EXPECT_EQ(reg::OpenKey(Root::LocalMachine, L"Software", Access::Read, 0x300, opened), 87);
  EXPECT_EQ(reg::OpenKey(Root::LocalMachine, L"Software", Access::Read, 0x100 | 0x200, opened), 87);
  // Using the closed handle as a parent gives 6 rather than a path error.
  EXPECT_EQ(reg::OpenKey(opened, L"x", Access::Read, reg::kView64, opened), 6) << "closed parent";

  // A value name of 16383 characters is accepted and 16384 is not; a newline or tab in a name is
  // refused with 87 before any lookup, so the missing "tab\t" value does not give 2.
  EXPECT_EQ(reg::SetValue(key, std::wstring(16383, L'v'), reg::kTypeBinary, {}), 0);
  EXPECT_EQ(reg::SetValue(key, std::wstring(16384, L'v'), reg::kTypeBinary, {}), 87);
  EXPECT_EQ(reg::SetValue(key, L"line\nbreak", reg::kTypeBinary, {}), 87);
  reg::RegValue value;
  EXPECT_EQ(reg::GetValue(key, L"tab\t", value), 87);
}

TEST_F(RegistryKeysTest, KeysAreAtMost512LevelsDeep) {
  // `levels` components below the root, the first one "Software".
  const auto deepPath = [](size_t levels) {
    // deepPath(3) is "Software\k\k": three components, so deepPath(512) is exactly the deepest
    // path allowed.
    std::wstring path = L"Software";
    for (size_t i = 1; i < levels; ++i) path += L"\\k";
    return path;
  };
  Key deepest;
  ASSERT_EQ(reg::CreateKey(Root::LocalMachine, deepPath(512), reg::kView64, deepest), 0);
  ASSERT_EQ(reg::SetValue(deepest, L"v", reg::kTypeDword, Dword(7)), 0);
  // Writing the hive's own text back makes the following open parse the file instead of reusing
  // what CreateKey left in memory.
  hives.WriteMachine(hives.ReadMachine());  // read back from the file, not the cached tree
  Key reopened;
  ASSERT_EQ(reg::OpenKey(Root::LocalMachine, deepPath(512), Access::Read, reg::kView64, reopened),
            0);
  reg::RegValue value;
  EXPECT_EQ(reg::GetValue(reopened, L"v", value), 0);

  Key refused;
  EXPECT_EQ(reg::CreateKey(Root::LocalMachine, deepPath(513), reg::kView64, refused), 87);
  // Depth is counted from the root, not from the parent handle, so one more level below the
  // 512-deep key is refused.
  EXPECT_EQ(reg::CreateKey(deepest, L"k", reg::kView64, refused), 87) << "below an open key";
  // In the 32-bit view the path gains WOW6432Node after Software, giving 513 components.
  EXPECT_EQ(reg::CreateKey(Root::LocalMachine, deepPath(512), reg::kView32, refused), 87)
      << "WOW6432Node adds a level";
  EXPECT_EQ(reg::OpenKey(Root::LocalMachine, deepPath(513), Access::Read, reg::kView64, refused),
            87);
  // None of the refused calls leaves the handle open.
  EXPECT_FALSE(refused.IsOpen());
}

TEST_F(RegistryKeysTest, ThirtyTwoBitViewOfSoftware) {
  Key key;
  // In the 32-bit view this key is stored under Software\WOW6432Node, as the hive text check
  // confirms.
  ASSERT_EQ(
      reg::CreateKey(Root::LocalMachine, L"Software\\Quillon\\QOR Launcher", reg::kView32, key), 0);
  ASSERT_EQ(reg::CreateKey(Root::LocalMachine, L"Software\\Halcyra", reg::kView64, key), 0);
  EXPECT_NE(hives.ReadMachine().find(
                "[HKEY_LOCAL_MACHINE\\Software\\WOW6432Node\\Quillon\\QOR Launcher]"),
            std::string::npos);

  const struct {
    const wchar_t* sub;
    std::uint32_t view;
    int expected;
  } opens[] = {
      {L"Software\\Quillon", reg::kView64, 2},
      {L"Software\\Quillon", reg::kView32, 0},
      {L"SOFTWARE\\wow6432node\\Quillon", reg::kView32, 0},
      {L"Software\\WOW6432Node\\Quillon", reg::kView64, 0},
      {L"Software\\Halcyra", reg::kView32, 2},
  };
  for (const auto& o : opens) {
    Key opened;
    EXPECT_EQ(reg::OpenKey(Root::LocalMachine, o.sub, Access::Read, o.view, opened), o.expected)
        << o.sub << " view " << o.view;
  }

  Key software;
  ASSERT_EQ(reg::OpenKey(Root::LocalMachine, L"Software", Access::Read, reg::kView32, software), 0);
  // Opening Software in the 32-bit view lands on Software\WOW6432Node, so its only subkey is
  // Quillon.
  EXPECT_EQ(Subkeys(software), std::vector<std::wstring>{L"Quillon"});
  ASSERT_EQ(reg::OpenKey(Root::LocalMachine, L"Software", Access::Read, reg::kView64, software), 0);
  // Subkeys come back sorted, not in creation order: Halcyra was made after WOW6432Node but is
  // listed first.
  EXPECT_EQ(Subkeys(software), (std::vector<std::wstring>{L"Halcyra", L"WOW6432Node"}));
  Key child;
  // The parent was opened in the 64-bit view, yet asking for the 32-bit view here still reaches
  // the redirected Quillon.
  EXPECT_EQ(reg::OpenKey(software, L"Quillon", Access::Read, reg::kView32, child), 0)
      << "judged on the parent's path plus the subkey";

  // Under CurrentUser the 32-bit view adds no WOW6432Node level.
  ASSERT_EQ(reg::CreateKey(Root::CurrentUser, L"Software\\Mine", reg::kView32, key), 0);
  EXPECT_NE(hives.ReadUser().find("[HKEY_CURRENT_USER\\Software\\Mine]"), std::string::npos)
      << "the user's hive never maps";
}

TEST_F(RegistryKeysTest, ResolvedPathsApplyTheView) {
  const struct {
    Root root;
    const wchar_t* sub;
    std::uint32_t view;
    int expected;
    const wchar_t* path;  // components joined by "|"
  } cases[] = {
      {Root::LocalMachine, L"Software\\A\\", reg::kView32, 0, L"Software|WOW6432Node|A"},
      {Root::LocalMachine, L"software\\wow6432node\\A", reg::kView32, 0, L"software|wow6432node|A"},
      {Root::LocalMachine, L"Software\\A", reg::kView64, 0, L"Software|A"},
      {Root::LocalMachine, L"Software", reg::kView32, 0, L"Software|WOW6432Node"},
      {Root::LocalMachine, L"System\\A", reg::kView32, 0, L"System|A"},
      {Root::CurrentUser, L"Software\\A", reg::kView32, 0, L"Software|A"},
      {Root::LocalMachine, L"", reg::kView32, 0, L""},
      {Root::LocalMachine, L"A\\\\B", reg::kView64, 87, L"<none>"},
      {Root::LocalMachine, L"A", 0x300, 87, L"<none>"},
  };
  for (const auto& c : cases) {
    // The placeholder shows whether ResolveKeyPath wrote the vector at all; an empty result joins
    // to "".
    std::vector<std::wstring> path{L"<none>"};
    EXPECT_EQ(reg::ResolveKeyPath(c.root, c.sub, c.view, path), c.expected) << c.sub;
    std::wstring joined;
    // Joins with "|" only between names: {"Software", "A"} becomes "Software|A".
    for (const std::wstring& name : path) joined += (joined.empty() ? L"" : L"|") + name;
    EXPECT_EQ(joined, c.path) << c.sub;
  }
  // An untouched sandbox hive reads back as "", so resolving paths creates no hive file.
  EXPECT_EQ(hives.ReadMachine(), "") << "no hive is read or written";
}

TEST_F(RegistryKeysTest, DefaultViewFollowsTheEdition) {
  // The machine hive holds only the 32-bit copy, so whether Software\Only32 opens with
  // kViewDefault shows which view the default picked.
  hives.WriteMachine(
      "Windows Registry Editor Version "
      "5.00\n[HKEY_LOCAL_MACHINE\\Software\\WOW6432Node\\Only32]\n");
  // The edition is process-wide; it is saved here and put back after the loop so later tests see
  // the original.
  const platform::Edition saved = platform::GetEdition();
  const struct {
    platform::Edition edition;
    const char* override32On64;
    int expected;
  } cases[] = {
      {platform::Edition::Main64, nullptr, 2},
      {platform::Edition::Compat32, nullptr, 0},
      {platform::Edition::Compat32, "1", 0},
      {platform::Edition::Compat32, "0", 2},
  };
  for (const auto& c : cases) {
    // Created inside the loop so each case starts from the environment as it was and restores it
    // at the end of the iteration.
    qortest::ScopedEnv env;
    if (c.override32On64 != nullptr) {
      env.Set("QOR_TEST_32ON64", c.override32On64);
    } else {
      env.Unset("QOR_TEST_32ON64");
    }
    platform::SetEdition(c.edition);
    Key key;
    EXPECT_EQ(
        reg::OpenKey(Root::LocalMachine, L"Software\\Only32", Access::Read, reg::kViewDefault, key),
        c.expected);
  }
  platform::SetEdition(saved);
}

TEST_F(RegistryKeysTest, ClassesRootMergesUserOverMachine) {
  hives.WriteMachine(
      "Windows Registry Editor Version 5.00\n"
      "[HKEY_LOCAL_MACHINE\\Software\\Classes\\qor12]\n@=\"machine\"\n\"MachineValue\"=\"m\"\n"
      "[HKEY_LOCAL_MACHINE\\Software\\Classes\\qor12\\shell]\n"
      "[HKEY_LOCAL_MACHINE\\Software\\Classes\\qor12\\MachineOnly]\n"
      "[HKEY_LOCAL_MACHINE\\Software\\Classes\\machinekey]\n@=\"m\"\n");
  hives.WriteUser(
      "Windows Registry Editor Version 5.00\n"
      "[HKEY_CURRENT_USER\\Software\\Classes\\QOR12]\n@=\"user\"\n"
      "[HKEY_CURRENT_USER\\Software\\Classes\\QOR12\\Shell]\n"
      "[HKEY_CURRENT_USER\\Software\\Classes\\QOR12\\UserOnly]\n");
  Key key;
  // The user's QOR12 hides the machine's qor12 despite the different case, so the unnamed value is
  // "user" and the machine-only value is not seen.
  ASSERT_EQ(reg::OpenKey(Root::ClassesRoot, L"qor12", Access::ReadWrite, reg::kView32, key), 0);
  EXPECT_EQ(TextValue(key, L""), L"user");
  EXPECT_EQ(TextValue(key, L"MachineValue"), L"<missing>") << "the user's key with its own values";
  // Subkeys are merged from both hives, with shell/Shell listed once in the user's spelling, and
  // the merged list is sorted.
  EXPECT_EQ(Subkeys(key), (std::vector<std::wstring>{L"MachineOnly", L"Shell", L"UserOnly"}));
  std::uint32_t subkeys = 0, values = 0;
  EXPECT_EQ(reg::CountEntries(key, subkeys, values), 0);
  EXPECT_EQ(subkeys, 3u);
  // CountEntries agrees with the merge: three subkeys, and only the user key's single value.
  EXPECT_EQ(values, 1u);

  Key root;
  ASSERT_EQ(reg::OpenKey(Root::ClassesRoot, L"", Access::Read, reg::kView64, root), 0);
  // At the root the machine-only key keeps its own name and the user's spelling wins for QOR12;
  // comparison ignores case, which is why "machinekey" sorts before "QOR12".
  EXPECT_EQ(Subkeys(root), (std::vector<std::wstring>{L"machinekey", L"QOR12"}));
  Key machineOnly;
  ASSERT_EQ(reg::OpenKey(root, L"machinekey", Access::Read, reg::kView64, machineOnly), 0);
  EXPECT_EQ(TextValue(machineOnly, L""), L"m");

  const std::string machineBefore = hives.ReadMachine();
  // Although the key was opened for read and write, every change under ClassesRoot is refused with
  // 5, and the machine hive text stays byte for byte the same.
  EXPECT_EQ(reg::SetValue(key, L"x", reg::kTypeBinary, {}), 5);
  EXPECT_EQ(reg::DeleteValue(key, L""), 5);
  Key made;
  EXPECT_EQ(reg::CreateKey(Root::ClassesRoot, L"new", reg::kView64, made), 5);
  EXPECT_EQ(reg::DeleteKey(Root::ClassesRoot, L"machinekey", reg::kView64), 5);
  EXPECT_EQ(hives.ReadMachine(), machineBefore);

  Key users;
  // Users has no subkeys or values: a named subkey is missing, the root opens empty, and creating
  // under it is refused.
  EXPECT_EQ(reg::OpenKey(Root::Users, L"x", Access::Read, reg::kView64, users), 2);
  ASSERT_EQ(reg::OpenKey(Root::Users, L"", Access::Read, reg::kView64, users), 0);
  EXPECT_EQ(reg::CountEntries(users, subkeys, values), 0);
  EXPECT_EQ(subkeys + values, 0u);
  EXPECT_EQ(reg::CreateKey(Root::Users, L"x", reg::kView64, made), 5);
}

}  // namespace
#endif
