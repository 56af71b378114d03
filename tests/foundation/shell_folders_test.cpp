// The Explorer "Shell Folders" values read from the machine's and the user's hive.
#include "foundation/shell_folders.h"

#include <gtest/gtest.h>

#include "tests/support/registry_sandbox.h"

#if defined(QOR_TEST_HOOKS)
namespace {

TEST(ShellFoldersTest, ReadsTextsAndNumbersOfEitherHive) {
  qortest::RegistrySandbox hives;
  // The trailing "]\n" closes the section header, so each hive file is a header line followed by
  // the value lines appended after it.
  const std::string key =
      "\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders]\n";
  hives.WriteMachine("Windows Registry Editor Version 5.00\n[HKEY_LOCAL_MACHINE" + key +
                     "\"Common Desktop\"=\"/srv/desktop\"\n");
  // The hex(2) value is the UTF-16LE bytes of "%H%" plus a terminator, and the table expects it
  // back unexpanded.
  hives.WriteUser("Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER" + key +
                  "\"Personal\"=hex(2):25,00,48,00,25,00,00,00\n\"Number\"=dword:ffffffff\n"
                  "\"Binary\"=hex:01\n\"Short\"=hex(4):01\n");
  // A result of 0 is success and 2 means the value or key is absent. The one-byte hex(4) value
  // gives 13, dword ffffffff reads as signed "-1", and a binary value gives empty text.
  const struct {
    bool machine;
    const wchar_t* name;
    int result;
    const wchar_t* text;
  } cases[] = {
      {true, L"Common Desktop", 0, L"/srv/desktop"},
      {false, L"Common Desktop", 2, L""},
      {false, L"Personal", 0, L"%H%"},
      {false, L"Number", 0, L"-1"},
      {false, L"Binary", 0, L""},
      {false, L"Short", 13, L""},
      {true, L"Personal", 2, L""},
  };
  for (const auto& c : cases) {
    // Starting from "stale" shows that every outcome, failures included, overwrites out, leaving
    // it empty when nothing was read.
    CWString out = L"stale";
    EXPECT_EQ(ReadShellFolderValue(c.machine, c.name, out), c.result) << c.name;
    EXPECT_EQ(out, c.text) << c.name;
  }
  // An empty machine file removes the key itself, and that also yields 2.
  hives.WriteMachine("");
  CWString out;
  EXPECT_EQ(ReadShellFolderValue(true, L"Common Desktop", out), 2) << "no key";
}

}  // namespace
#endif
