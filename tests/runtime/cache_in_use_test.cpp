// Which cached runtimes running processes use, over a fake process source.
#include "runtime/cache_in_use.h"

#include <gtest/gtest.h>

#include <map>

#include "platform/text.h"

namespace {

// Stands in for the system: a fixed process list, each process's open files, a map of folder
// links, and a count of how often each process's files are read.
struct FakeSystem {
  CleanupProcessSource Source() {
    CleanupProcessSource source;
    source.snapshot = [this](std::vector<ProcessEntry>& out) {
      out = processes;
      return snapshotResult;
    };
    source.filesInUse = [this](std::uint32_t processId, std::vector<std::wstring>& out) {
      ++reads[processId];
      const auto found = files.find(processId);
      // A process with no file list, bash here, fails the read with 5.
      if (found == files.end()) return 5;
      out = found->second;
      return 0;
    };
    source.resolve = [this](std::wstring_view folder) {
      const auto found = links.find(std::wstring(folder));
      // Only the e cache folder is a link; every other folder resolves to itself.
      return found == links.end() ? std::wstring(folder) : found->second;
    };
    return source;
  }

  int snapshotResult = 0;
  std::vector<ProcessEntry> processes = {
      {L"/s/qorc-a.zip-cache/client", 1, 0},       // the launch program
      {L"/usr/bin/python3", 2, 0},                 // a script client: its working folder
      {L"/usr/bin/viewer", 3, 0},                  // a mapped library
      {L"/s/qorc-d.zip-cache/tools/other", 4, 0},  // another program in the cache
      {L"/real/e-cache/bin/client", 5, 0},         // a cache folder reached through a link
      {L"/s/rt.zip-cache2/client", 6, 0},          // a sibling's program
      {L"bash", 7, 0},                             // an unreadable executable
  };
  std::map<std::uint32_t, std::vector<std::wstring>> files = {
      {1, {L"/s/qorc-a.zip-cache"}},
      {2, {L"/s/qorc-b.zip-cache", L"/usr/lib/libc.so.6"}},
      {3, {L"/home/u", L"/s/qorc-c.zip-cache/lib/libz.so"}},
      {4, {L"/"}},
      {5, {L"/"}},
      {6, {L"/s/rt.zip-cache2"}},
  };
  std::map<std::wstring, std::wstring> links = {{L"/s/qorc-e.zip-cache/", L"/real/e-cache"}};
  std::map<std::uint32_t, int> reads;
};

TEST(RuntimeUseCheckTest, ProgramsFoldersAndMappedFilesInTheCacheFolderCount) {
  FakeSystem system;
  RuntimeUseCheck check(system.Source());
  ASSERT_EQ(check.TakeSnapshot(), 0);
  // All seven processes are kept, bash included, although its files cannot be read.
  EXPECT_EQ(check.Processes().size(), 7u);
  struct Case {
    const wchar_t* folder;
    bool expected;
  };
  // Each true folder is reached another way: a's program, b's working folder, c's mapped library,
  // d's other program, e's program behind the link; the sibling rt.zip-cache2 must not make
  // rt.zip-cache count, and the upper-case a is expected to match.
  const Case cases[] = {
      {L"/s/qorc-a.zip-cache/", true}, {L"/S/QORC-A.zip-cache/", true},
      {L"/s/qorc-b.zip-cache/", true}, {L"/s/qorc-c.zip-cache/", true},
      {L"/s/qorc-d.zip-cache/", true}, {L"/s/qorc-e.zip-cache/", true},
      {L"/s/rt.zip-cache/", false},    {L"/s/qorc-f.zip-cache/", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(check.InUse(c.folder), c.expected) << platform::EncodeUtf8(c.folder);
  }
  // However many folders are asked about, each process's files are read exactly once.
  for (const auto& [processId, count] : system.reads) {
    EXPECT_EQ(count, 1) << "files of process " << processId;
  }
}

TEST(RuntimeUseCheckTest, FailedSnapshotCountsEveryRuntimeAsInUse) {
  FakeSystem system;
  system.snapshotResult = 1627;
  RuntimeUseCheck check(system.Source());
  EXPECT_EQ(check.TakeSnapshot(), 1627);
  EXPECT_TRUE(check.Processes().empty());
  // With no process list nothing can be ruled out, so a folder no process names still counts as in
  // use, and no file list is read.
  EXPECT_TRUE(check.InUse(L"/s/qorc-f.zip-cache/"));
  EXPECT_TRUE(system.reads.empty());
}

}  // namespace
