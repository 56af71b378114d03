// The process list and the files in use, on fixture /proc trees and on the running test.
#include "platform/process_list.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "platform/process.h"
#include "platform/text.h"
#include "tests/support/sandbox.h"

namespace {

namespace fs = std::filesystem;

// Decodes through the library's own UTF-8 decoder rather than widening byte by byte.
std::wstring Wide(const std::string& text) { return platform::DecodeUtf8(text); }

// A stat line as the kernel writes it: 52 fields, the name in parentheses.
std::string StatLine(int pid, const std::string& name, char state, int parent,
                     unsigned long long start) {
  // Field 1 is the pid, field 2 the name in parentheses, field 3 the state letter and field 4 the
  // parent pid.
  std::string line =
      std::to_string(pid) + " (" + name + ") " + state + " " + std::to_string(parent);
  // Fields 5 to 21 are filler 7s. Field 22 is the start time, which the records expose as
  // startTicks. Fields 23 to 52 are zeros.
  for (int field = 5; field <= 21; ++field) line += " 7";
  line += " " + std::to_string(start);
  for (int field = 23; field <= 52; ++field) line += " 0";
  return line + "\n";
}

void Write(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

// Each test builds a fake /proc under its own sandbox work folder and passes that folder's path to
// the listing functions.
class ProcFixture : public ::testing::Test {
 protected:
  // Creates the numbered folder for one process and returns its path, so the test can write that
  // process's files into it.
  std::string Entry(int pid) {
    const std::string folder = proc_ + "/" + std::to_string(pid);
    fs::create_directories(folder);
    return folder;
  }
  qortest::Sandbox box_;
  std::string proc_ = box_.work + "/proc";
};

TEST_F(ProcFixture, RecordsReadPastOddNamesDeletedFilesAndUnreadableParts) {
  // A name holding ") " and blanks: the fields are read after the last ")".
  const std::string odd = Entry(100);
  // A parser that stopped at the first ")" would shift every later field. The expected parent 1
  // and start 12345 show that the fields after the last ")" are used.
  Write(odd + "/stat", StatLine(100, "a) b) c", 'S', 1, 12345));
  Write(odd + "/comm", "a) b) c\n");
  Write(odd + "/status", "Name:\ta) b) c\nUid:\t1000\t0\t0\t0\nGid:\t5\t5\t5\t5\n");
  // The link target ends in " (deleted)", and the record's executable is expected without that
  // suffix.
  fs::create_symlink("/opt/app/bin (deleted)", odd + "/exe");
  // An exe that cannot be read as a link, no status file.
  const std::string hidden = Entry(200);
  Write(hidden + "/stat", StatLine(200, "hidden", 'S', 100, 99));
  Write(hidden + "/comm", "hidden\n");
  // exe is a plain file, so reading it as a link fails and the record's executable is empty. With
  // no status file, realUid is -1.
  Write(hidden + "/exe", "not a link");
  // Gone between the listing and the read; not processes at all.
  Entry(300);
  // The non-numeric "sys" folder, the "self" link to 100 and a plain file named "0400" must add no
  // records; in particular, "self" must not give a second record for 100.
  fs::create_directories(proc_ + "/sys");
  fs::create_symlink("100", proc_ + "/self");
  Write(proc_ + "/0400", "");

  // Starting with three default records shows that ListProcesses replaces the vector's contents
  // instead of appending to them.
  std::vector<platform::ProcessRecord> records(3);
  ASSERT_EQ(platform::ListProcesses(records, Wide(proc_)), 0);
  // The records are sorted by pid before comparing, because the listing's order is not assumed.
  std::sort(records.begin(), records.end(),
            [](const auto& a, const auto& b) { return a.pid < b.pid; });
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].pid, 100);
  EXPECT_EQ(records[0].parentPid, 1);
  EXPECT_EQ(records[0].startTicks, 12345u);
  EXPECT_EQ(records[0].realUid, 1000);
  EXPECT_EQ(records[0].executable, L"/opt/app/bin");
  EXPECT_EQ(records[0].name, L"a) b) c");
  EXPECT_EQ(records[1].pid, 200);
  EXPECT_EQ(records[1].parentPid, 100);
  EXPECT_EQ(records[1].startTicks, 99u);
  EXPECT_EQ(records[1].realUid, -1);
  EXPECT_EQ(records[1].executable, L"");
  EXPECT_EQ(records[1].name, L"hidden");

  // A missing proc root gives code 2 and also clears the records left from the previous call.
  EXPECT_EQ(platform::ListProcesses(records, Wide(box_.work + "/missing")), 2);
  EXPECT_TRUE(records.empty());
}

TEST_F(ProcFixture, FilesInUseAreTheFolderAndEachMappedPathOnce) {
  const std::string folder = Entry(100);
  // The " (deleted)" suffix of the cwd link is dropped as well, and the working folder comes first
  // in the result.
  fs::create_symlink("/home/u/work (deleted)", folder + "/cwd");
  // Expected from these maps: the binary mapped twice appears once. Anonymous regions, with or
  // without a trailing blank, are left out, and so are [heap] and [vdso]. A path with a blank
  // stays whole. The deleted and live "a lib.so" lines become one entry, and entries keep
  // first-seen order.
  Write(folder + "/maps",
        "55d0-55d1 r--p 00000000 08:01 1234                       /opt/app/bin\n"
        "55d1-55d2 r-xp 00001000 08:01 1234                       /opt/app/bin\n"
        "7f00-7f01 rw-p 00000000 00:00 0 \n"
        "7f01-7f02 rw-p 00000000 00:00 0\n"
        "7f02-7f03 rw-p 00000000 00:00 0                          [heap]\n"
        "7f03-7f04 r--p 00000000 08:01 77                         /opt/app/a lib.so (deleted)\n"
        "7f04-7f05 r--s 00000000 00:05 9                          /dev/zero (deleted)\n"
        "7f05-7f06 r--p 00000000 08:01 78                         /opt/app/a lib.so\n"
        "7f06-7f07 r-xp 00000000 00:00 0                          [vdso]");
  // The stale entry shows that the output is replaced, not appended to.
  std::vector<std::wstring> files = {L"stale"};
  ASSERT_EQ(platform::ListFilesInUse(100, files, Wide(proc_)), 0);
  EXPECT_EQ(files, (std::vector<std::wstring>{L"/home/u/work", L"/opt/app/bin",
                                              L"/opt/app/a lib.so", L"/dev/zero"}));

  // Gone, and unreadable (maps is no file).
  EXPECT_EQ(platform::ListFilesInUse(999, files, Wide(proc_)), 2);
  // A pid with no folder gives code 2 and an empty list.
  EXPECT_TRUE(files.empty());
  const std::string blocked = Entry(200);
  fs::create_symlink("/", blocked + "/cwd");
  // A maps that is a folder makes reading fail with code 5. The cwd already read is not returned,
  // so a failure never leaves a partial list.
  fs::create_directories(blocked + "/maps");
  EXPECT_EQ(platform::ListFilesInUse(200, files, Wide(proc_)), 5);
  EXPECT_TRUE(files.empty());
}

// Runs against the real /proc, so this process's record can be checked against the system calls
// that report the same facts.
TEST(ProcessListTest, TheRunningTestIsListedAsItself) {
  std::vector<platform::ProcessRecord> records;
  ASSERT_EQ(platform::ListProcesses(records), 0);
  const auto self = std::find_if(records.begin(), records.end(),
                                 [](const auto& r) { return r.pid == platform::ProcessId(); });
  ASSERT_NE(self, records.end());
  EXPECT_EQ(self->parentPid, getppid());
  EXPECT_EQ(self->realUid, static_cast<std::int64_t>(getuid()));
  EXPECT_EQ(self->executable, platform::ExecutablePath());
  EXPECT_NE(self->startTicks, 0u);
  // The kernel keeps a process name of at most 15 bytes, so the expected name is the executable's
  // file name cut to that length.
  EXPECT_EQ(
      self->name,
      Wide(fs::path(platform::EncodeUtf8(self->executable)).filename().string().substr(0, 15)));
}

}  // namespace
