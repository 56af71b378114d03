// The hive files: where they lie, malformed files, failed and concurrent writes, stale handles.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "platform/last_error.h"
#include "platform/registry.h"
#include "tests/support/registry_sandbox.h"

namespace {

namespace reg = platform::registry;
using reg::Access;
using reg::Key;
using reg::Root;

// Permission bits of a path. A failed stat leaves info zeroed, so the result is then 0.
mode_t ModeOf(const std::string& path) {
  struct stat info {};
  stat(path.c_str(), &info);
  return info.st_mode & 07777;
}

// QOR_TEST_REGISTRY_DIR is unset first so that the user hive's location depends only on
// XDG_CONFIG_HOME and HOME.
TEST(RegistryLocationTest, UserHiveFollowsTheConfigFolder) {
  qortest::Sandbox sandbox;
  qortest::ScopedEnv env;
  env.Unset("QOR_TEST_REGISTRY_DIR");
  const std::wstring config(sandbox.config.begin(), sandbox.config.end());
  const std::wstring home(sandbox.home.begin(), sandbox.home.end());

  env.Set("XDG_CONFIG_HOME", sandbox.config).Set("HOME", sandbox.home);
  EXPECT_EQ(reg::HiveFile(Root::CurrentUser), config + L"/qorlauncher/user.reg");
  // A relative XDG_CONFIG_HOME is treated like an unset one, so the path falls back to
  // HOME/.config.
  env.Set("XDG_CONFIG_HOME", "relative");
  EXPECT_EQ(reg::HiveFile(Root::CurrentUser), home + L"/.config/qorlauncher/user.reg");
  env.Unset("XDG_CONFIG_HOME");
  EXPECT_EQ(reg::HiveFile(Root::CurrentUser), home + L"/.config/qorlauncher/user.reg");
  // ClassesRoot has no hive file of its own.
  EXPECT_EQ(reg::HiveFile(Root::ClassesRoot), L"");
  const std::wstring machine = reg::HiveFile(Root::LocalMachine);
  // Only the shape of the machine hive's path is checked: it must be absolute and end in
  // machine.reg.
  EXPECT_TRUE(machine.starts_with(L"/") && machine.ends_with(L"/machine.reg")) << machine;

  // Without HOME the user hive has no path. CreateKey then fails with 3 and opening a subkey fails
  // with 2, yet opening the root with an empty path still succeeds.
  env.Unset("HOME");
  EXPECT_EQ(reg::HiveFile(Root::CurrentUser), L"");
  Key key;
  EXPECT_EQ(reg::CreateKey(Root::CurrentUser, L"Software", reg::kView64, key), 3);
  EXPECT_EQ(reg::OpenKey(Root::CurrentUser, L"Software", Access::Read, reg::kView64, key), 2);
  EXPECT_EQ(reg::OpenKey(Root::CurrentUser, L"", Access::Read, reg::kView64, key), 0);
}

TEST(RegistryLocationTest, FirstUserWriteMakesAPrivateFolderAndFile) {
  qortest::Sandbox sandbox;
  qortest::ScopedEnv env;
  env.Unset("QOR_TEST_REGISTRY_DIR").Set("XDG_CONFIG_HOME", sandbox.config + "/missing");
  Key key;
  // The folder does not exist yet, so this first write has to create both the folder and the file.
  ASSERT_EQ(reg::CreateKey(Root::CurrentUser, L"Software\\Mine", reg::kView64, key), 0);
  // Mode 0700 on the folder and 0600 on the file leave the user's hive readable only by its owner.
  EXPECT_EQ(ModeOf(sandbox.config + "/missing/qorlauncher"), 0700u);
  EXPECT_EQ(ModeOf(sandbox.config + "/missing/qorlauncher/user.reg"), 0600u);
}

TEST(RegistryLocationTest, RegistryCodesHaveTexts) {
  // Each registry code that these tests expect must have a message text.
  for (int code : {13, 259, 1009, 1018})
    EXPECT_TRUE(platform::ErrorMessage(code).has_value()) << code;
}

#if !defined(QOR_TEST_HOOKS)
// In builds without QOR_TEST_HOOKS, the redirect variable changes neither hive's path.
TEST(RegistryLocationTest, WithoutTestHooksTheVariableIsIgnored) {
  qortest::Sandbox sandbox;
  qortest::ScopedEnv env;
  env.Set("QOR_TEST_REGISTRY_DIR", sandbox.registry).Set("XDG_CONFIG_HOME", sandbox.config);
  const std::wstring registry(sandbox.registry.begin(), sandbox.registry.end());
  const std::wstring config(sandbox.config.begin(), sandbox.config.end());
  EXPECT_FALSE(reg::HiveFile(Root::LocalMachine).starts_with(registry));
  EXPECT_EQ(reg::HiveFile(Root::CurrentUser), config + L"/qorlauncher/user.reg");
}
#else

// Returns the sorted names of a folder's entries, used to show that nothing but the hive and its
// lock is left there.
std::vector<std::string> FolderEntries(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Each test writes the hives of its own RegistrySandbox. TearDown clears the problem reporter so
// that a lambda capturing a finished test's locals is never called later.
class RegistryFilesTest : public ::testing::Test {
 protected:
  void TearDown() override { reg::SetProblemReporter(nullptr); }
  qortest::RegistrySandbox hives;
};

TEST_F(RegistryFilesTest, MalformedHiveServesWhatCameBeforeAndRefusesWrites) {
  std::vector<std::wstring> reports;
  reg::SetProblemReporter([&](const std::wstring& report) { reports.push_back(report); });
  hives.WriteMachine(
      "Windows Registry Editor Version 5.00\n"
      "[HKEY_LOCAL_MACHINE\\Before]\n"
      "\"Password\"=\"secret\"\n"
      "\n"
      "\"Token\"=\"hunter2\" oops\n"
      "[HKEY_LOCAL_MACHINE\\After]\n");
  const std::string before = hives.ReadMachine();

  Key key;
  ASSERT_EQ(reg::OpenKey(Root::LocalMachine, L"Before", Access::ReadWrite, reg::kView64, key), 0);
  reg::RegValue value;
  // The value before the bad line is kept, while the bad value and the key after it are never
  // read.
  EXPECT_EQ(reg::GetValue(key, L"Password", value), 0);
  EXPECT_EQ(reg::GetValue(key, L"Token", value), 2);
  Key after;
  EXPECT_EQ(reg::OpenKey(Root::LocalMachine, L"After", Access::Read, reg::kView64, after), 2);

  ASSERT_EQ(reports.size(), 1u);
  const std::string file = hives.MachineFile();
  EXPECT_EQ(reports[0],
            L"Registry file " + std::wstring(file.begin(), file.end()) +
                L": line 5 is malformed (bad value line); the lines after it are ignored.");
  // The report gives the line number and a reason but does not echo the text of the rejected line.
  EXPECT_EQ(reports[0].find(L"hunter2"), std::wstring::npos);

  // Every kind of write to a hive that stopped at a malformed line returns 1009, and the file
  // stays byte for byte as it was.
  EXPECT_EQ(reg::SetValue(key, L"New", reg::kTypeBinary, {}), 1009);
  EXPECT_EQ(reg::DeleteValue(key, L"Password"), 1009);
  Key made;
  EXPECT_EQ(reg::CreateKey(Root::LocalMachine, L"Before\\New", reg::kView64, made), 1009);
  EXPECT_EQ(reg::DeleteKey(Root::LocalMachine, L"Before", reg::kView64), 1009);
  EXPECT_EQ(hives.ReadMachine(), before);
  // Reading the unchanged file again does not repeat the report.
  EXPECT_EQ(reports.size(), 1u) << "one report per file version";

  // The extra newline changes the file, so it is read anew and the same problem is reported a
  // second time.
  hives.WriteMachine(before + "\n");
  ASSERT_EQ(reg::OpenKey(Root::LocalMachine, L"Before", Access::Read, reg::kView64, key), 0);
  EXPECT_EQ(reports.size(), 2u) << "a changed file is reported again";
}

TEST_F(RegistryFilesTest, KeyTwentyThousandLevelsDeepEndsTheReading) {
  std::vector<std::wstring> reports;
  reg::SetProblemReporter([&](const std::wstring& report) { reports.push_back(report); });
  // limit has 512 levels below the root, and tooDeep continues the same path to 20000 levels.
  std::string limit = "[HKEY_LOCAL_MACHINE";
  std::wstring limitPath = L"k";
  for (int i = 0; i < 512; ++i) limit += "\\k";
  // limitPath has 512 components: the first "k" and 511 more.
  for (int i = 1; i < 512; ++i) limitPath += L"\\k";
  std::string tooDeep = limit;
  for (int i = 512; i < 20000; ++i) tooDeep += "\\k";
  hives.WriteMachine("Windows Registry Editor Version 5.00\n" + limit + "]\n\"v\"=dword:1\n" +
                     tooDeep + "]\n\"w\"=dword:2\n");

  Key key;
  ASSERT_EQ(reg::OpenKey(Root::LocalMachine, limitPath, Access::Read, reg::kView64, key), 0);
  reg::RegValue value;
  EXPECT_EQ(reg::GetValue(key, L"v", value), 0);
  EXPECT_EQ(reg::GetValue(key, L"w", value), 2);
  const std::string file = hives.MachineFile();
  EXPECT_EQ(reports,
            std::vector<std::wstring>{L"Registry file " + std::wstring(file.begin(), file.end()) +
                                      L": line 4 is malformed (key too deep); the lines "
                                      L"after it are ignored."});
}

// OpenKey's code for `sub` of the machine hive, run in a child process that may map at most
// 32 MiB more than it has: a hive read into memory whole would not fit. AddressSanitizer maps
// far more up front, so its builds run the child without the limit.
int OpenKeyInLimitedChild(const wchar_t* sub) {
  const pid_t child = fork();
  // The child always leaves through _exit, never by returning into the test, and the parent waits
  // for it below.
  if (child == 0) {
#if !defined(__SANITIZE_ADDRESS__)
    std::ifstream status("/proc/self/status");
    rlim_t mapped = 0;
    for (std::string line; std::getline(status, line);) {
      // VmSize is given in KiB, so a line reading "VmSize:   123456 kB" gives mapped = 123456 *
      // 1024 bytes. stoull skips the leading blanks and stops at " kB".
      if (line.starts_with("VmSize:")) mapped = std::stoull(line.substr(7)) * 1024;
    }
    // 32u << 20 is 32 MiB. The soft and hard limits are both set that far above what is mapped
    // now.
    const rlimit limit{mapped + (32u << 20), mapped + (32u << 20)};
    // Exit code 100 marks a child that could not set the limit, and it never matches the code 2
    // the caller expects.
    if (mapped == 0 || setrlimit(RLIMIT_AS, &limit) != 0) _exit(100);
#endif
    // An allocation that fails ends the child here rather than in the test runner's handler.
    [sub]() noexcept {
      Key key;
      // The child exits with OpenKey's code. Only the low 8 bits of an exit status survive, and
      // code 2, the one compared here, fits.
      _exit(reg::OpenKey(Root::LocalMachine, sub, Access::Read, reg::kView64, key));
    }();
  }
  int status = 0;
  // A failed fork or wait gives -1, and so does a child that did not exit normally, such as one
  // killed by a signal.
  if (child < 0 || waitpid(child, &status, 0) != child) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(RegistryFilesTest, WhatIsNotARegularFileOrIsOver64MiBIsNotRead) {
  const std::string file = hives.MachineFile();
  const std::string head = "Windows Registry Editor Version 5.00\n[HKEY_LOCAL_MACHINE\\Before]\n";
  // Each case puts a different thing that must not be read at the hive's path, together with the
  // reason the report has to give.
  const struct {
    const char* what;
    std::function<bool()> place;  // puts it at the hive's path; false when that failed
    const wchar_t* reason;
  } cases[] = {
      {"a FIFO nobody writes", [&] { return mkfifo(file.c_str(), 0644) == 0; },
       L"not a regular file"},
      {"a link to /dev/zero", [&] { return symlink("/dev/zero", file.c_str()) == 0; },
       L"not a regular file"},
      {"a sparse 65 MiB file",
       [&] {
         hives.WriteMachine(head);
         // truncate makes the file sparse: 65 << 20 is 68157440 bytes, one MiB over the 64 MiB
         // cap.
         return truncate(file.c_str(), 65 << 20) == 0;
       },
       L"larger than 64 MiB"},
  };
  std::vector<std::wstring> reports;
  reg::SetProblemReporter([&](const std::wstring& report) { reports.push_back(report); });
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(file);
    ASSERT_TRUE(c.place());
    // Records what kind of file was placed, so the end of the loop can show that no write replaced
    // it.
    const auto placed = std::filesystem::symlink_status(file).type();
    // In the limited child, reading /dev/zero or the 65 MiB file whole would exceed 32 MiB, so
    // code 2 shows that nothing was read.
    ASSERT_EQ(OpenKeyInLimitedChild(L"Before"), 2) << "no hang, no large allocation, nothing read";

    // Reports are cleared for each case. The child's reports went into its own copy of the vector.
    reports.clear();
    Key key;
    EXPECT_EQ(reg::OpenKey(Root::LocalMachine, L"Before", Access::Read, reg::kView64, key), 2);
    // The root still opens, because a skipped file counts as an empty hive.
    ASSERT_EQ(reg::OpenKey(Root::LocalMachine, L"", Access::ReadWrite, reg::kView64, key), 0);
    // Writes are refused with 1009, so the FIFO, the device link or the large file is never
    // written over.
    EXPECT_EQ(reg::SetValue(key, L"v", reg::kTypeBinary, {}), 1009);
    Key made;
    EXPECT_EQ(reg::CreateKey(Root::LocalMachine, L"Before", reg::kView64, made), 1009);
    EXPECT_EQ(reports,
              std::vector<std::wstring>{L"Registry file " + std::wstring(file.begin(), file.end()) +
                                        L" is not read (" + c.reason + L"); it counts as empty."})
        << "reported once";
    EXPECT_EQ(std::filesystem::symlink_status(file).type(), placed) << "nothing written over it";
  }
}

// A hive that is a symlink to a regular file is followed and read, and a file of exactly 64 MiB is
// still within the cap.
TEST_F(RegistryFilesTest, ALinkedHiveIsReadUpTo64MiB) {
  std::vector<std::wstring> reports;
  reg::SetProblemReporter([&](const std::wstring& report) { reports.push_back(report); });
  // Exactly 64 MiB, sparse; the reading stops at line 3, long before the zeros.
  const std::string target = hives.sandbox.tmp + "/linked.reg";
  std::ofstream(target, std::ios::binary)
      << "Windows Registry Editor Version 5.00\n[HKEY_LOCAL_MACHINE\\Before]\nbad\n";
  // 64 << 20 is 67108864 bytes: the three lines of text, then zeros up to the cap.
  ASSERT_EQ(truncate(target.c_str(), 64 << 20), 0);
  ASSERT_EQ(symlink(target.c_str(), hives.MachineFile().c_str()), 0);

  Key key;
  EXPECT_EQ(reg::OpenKey(Root::LocalMachine, L"Before", Access::Read, reg::kView64, key), 0);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_NE(reports[0].find(L"line 3 is malformed (bad value line)"), std::wstring::npos);

  // One more byte takes the target one byte over 64 MiB, so the file is now skipped and Before is
  // not found.
  std::ofstream(target, std::ios::binary | std::ios::app) << "\n";
  EXPECT_EQ(reg::OpenKey(Root::LocalMachine, L"Before", Access::Read, reg::kView64, key), 2);
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_NE(reports[1].find(L"is not read (larger than 64 MiB)"), std::wstring::npos);
}

// Reports made while no reporter is set are held, then handed to the next reporter that is set.
TEST_F(RegistryFilesTest, ReportsBeforeAReporterAreKept) {
  // Clearing out earlier tests' held reports first means the count checked below covers only this
  // test.
  reg::SetProblemReporter([](const std::wstring&) {});  // hands over anything kept earlier
  reg::SetProblemReporter(nullptr);
  hives.WriteMachine("not a hive\n");
  Key key;
  EXPECT_EQ(reg::OpenKey(Root::LocalMachine, L"Any", Access::Read, reg::kView64, key), 2);
  std::vector<std::wstring> reports;
  // The held report arrives during this SetProblemReporter call itself, before any further
  // registry call.
  reg::SetProblemReporter([&](const std::wstring& report) { reports.push_back(report); });
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_NE(reports[0].find(L"line 1 is malformed (missing header)"), std::wstring::npos);
}

TEST_F(RegistryFilesTest, FailedReplaceLeavesTheHiveAndNoTemporaryFile) {
  hives.WriteMachine(
      "Windows Registry Editor Version 5.00\n; kept comment\n[HKEY_LOCAL_MACHINE\\Keep]\n");
  const std::string before = hives.ReadMachine();
  Key key;
  ASSERT_EQ(reg::OpenKey(Root::LocalMachine, L"Keep", Access::ReadWrite, reg::kView64, key), 0);
  // QOR_TEST_FILE_FAULTS has the form "step:code:path". Here the replace step on the machine hive
  // fails with code 5, and each write returns that code.
  hives.env.Set("QOR_TEST_FILE_FAULTS", "replace:5:" + hives.MachineFile());
  EXPECT_EQ(reg::SetValue(key, L"v", reg::kTypeBinary, {}), 5);
  Key made;
  EXPECT_EQ(reg::CreateKey(Root::LocalMachine, L"Other", reg::kView64, made), 5);
  // A CreateKey whose save failed leaves its Key closed.
  EXPECT_FALSE(made.IsOpen());
  EXPECT_EQ(hives.ReadMachine(), before);
  // Only the hive and its lock file remain, so nothing made for the failed replace is left beside
  // them.
  EXPECT_EQ(FolderEntries(hives.sandbox.registry),
            (std::vector<std::string>{"machine.reg", "machine.reg.lock"}));

  // A failed write of the new content, with code 112, also leaves the hive and the folder
  // unchanged.
  hives.env.Set("QOR_TEST_FILE_FAULTS", "write:112:" + hives.MachineFile());
  EXPECT_EQ(reg::SetValue(key, L"v", reg::kTypeBinary, {}), 112);
  EXPECT_EQ(hives.ReadMachine(), before);
  EXPECT_EQ(FolderEntries(hives.sandbox.registry),
            (std::vector<std::string>{"machine.reg", "machine.reg.lock"}));

  hives.env.Unset("QOR_TEST_FILE_FAULTS");
  EXPECT_EQ(reg::SetValue(key, L"v", reg::kTypeBinary, {}), 0);
  // Once the fault is removed the save succeeds, and the comment that was read from the file is
  // written back.
  EXPECT_NE(hives.ReadMachine().find("kept comment"), std::string::npos) << "writes keep comments";
}

// A newly created hive gets mode 0644 for the machine and 0600 for the user.
TEST_F(RegistryFilesTest, WritesKeepTheModeAndSkipNoChange) {
  Key key;
  ASSERT_EQ(reg::CreateKey(Root::LocalMachine, L"A", reg::kView64, key), 0);
  EXPECT_EQ(ModeOf(hives.MachineFile()), 0644u);
  ASSERT_EQ(reg::CreateKey(Root::CurrentUser, L"A", reg::kView64, key), 0);
  EXPECT_EQ(ModeOf(hives.UserFile()), 0600u);

  // A mode set by hand survives the rewrite done by SetValue.
  chmod(hives.MachineFile().c_str(), 0640);
  ASSERT_EQ(reg::CreateKey(Root::LocalMachine, L"A", reg::kView64, key), 0);
  ASSERT_EQ(reg::SetValue(key, L"v", reg::kTypeBinary, {}), 0);
  EXPECT_EQ(ModeOf(hives.MachineFile()), 0640u);

  struct stat first {
  }, second{};
  stat(hives.MachineFile().c_str(), &first);
  // "V" matches the existing "v" and "a" matches "A", ignoring case. The data is the same empty
  // binary, so nothing differs and no save is needed.
  ASSERT_EQ(reg::SetValue(key, L"V", reg::kTypeBinary, {}), 0);
  Key again;
  ASSERT_EQ(reg::CreateKey(Root::LocalMachine, L"a", reg::kView64, again), 0);
  stat(hives.MachineFile().c_str(), &second);
  // A save replaces the file, as the replace fault shows, so an unchanged inode means no save
  // happened.
  EXPECT_EQ(first.st_ino, second.st_ino) << "nothing changed, nothing written";
}

// Both handles to A\B stay open after the key is deleted, and every use of them, whether to read,
// write, enumerate or open below, gives 1018.
TEST_F(RegistryFilesTest, HandleOfADeletedKey) {
  Key parent, child, reader;
  ASSERT_EQ(reg::CreateKey(Root::LocalMachine, L"A", reg::kView64, parent), 0);
  ASSERT_EQ(reg::CreateKey(parent, L"B", reg::kView64, child), 0);
  ASSERT_EQ(reg::OpenKey(parent, L"B", Access::Read, reg::kView64, reader), 0);
  ASSERT_EQ(reg::DeleteKey(Root::LocalMachine, L"A\\B", reg::kView64), 0);

  reg::RegValue value;
  std::wstring name;
  std::uint32_t type = 0, subkeys = 0, values = 0;
  Key other;
  EXPECT_EQ(reg::GetValue(reader, L"", value), 1018);
  EXPECT_EQ(reg::SetValue(child, L"v", reg::kTypeBinary, {}), 1018);
  EXPECT_EQ(reg::EnumSubkey(reader, 0, name), 1018);
  EXPECT_EQ(reg::EnumValue(reader, 0, name, type), 1018);
  EXPECT_EQ(reg::CountEntries(reader, subkeys, values), 1018);
  EXPECT_EQ(reg::OpenKey(child, L"", Access::Read, reg::kView64, other), 1018);
  EXPECT_EQ(reg::OpenKey(child, L"C", Access::Read, reg::kView64, other), 1018);
  EXPECT_EQ(reg::CreateKey(child, L"C", reg::kView64, other), 1018);
  // Through the parent, which still exists, B is simply not found (2), and none of the failed
  // calls recreated it in the file.
  EXPECT_EQ(reg::OpenKey(parent, L"B", Access::Read, reg::kView64, other), 2);
  EXPECT_EQ(hives.ReadMachine().find("\\B]"), std::string::npos) << "nothing recreated";
}

// Two forked children each add 100 distinct values through a copy of the same Key. Finding all 200
// afterwards shows that neither child's save overwrote the other's.
TEST_F(RegistryFilesTest, TwoProcessesWritingKeepEveryValue) {
  Key key;
  ASSERT_EQ(reg::CreateKey(Root::LocalMachine, L"Race", reg::kView64, key), 0);
  pid_t children[2];
  for (int p = 0; p < 2; ++p) {
    children[p] = fork();
    ASSERT_GE(children[p], 0);
    if (children[p] == 0) {
      int failures = 0;
      for (int i = 0; i < 100; ++i) {
        const std::wstring name = L"p" + std::to_wstring(p) + L"_" + std::to_wstring(i);
        // Each child counts its failed writes and exits with the total, at most 100, so any
        // nonzero status means some write failed.
        failures += reg::SetValue(key, name, reg::kTypeBinary, {}) != 0;
      }
      _exit(failures);
    }
  }
  for (pid_t child : children) {
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  std::uint32_t subkeys = 0, values = 0;
  ASSERT_EQ(reg::CountEntries(key, subkeys, values), 0);
  EXPECT_EQ(values, 200u);
}

#endif

}  // namespace
