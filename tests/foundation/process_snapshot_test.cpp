// Matching processes by executable name, and the snapshot of the running test.
#include "foundation/process_snapshot.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/process.h"

namespace {

// Reduces each entry to its process id, keeping the order, so a whole result can be compared
// against one expected list.
std::vector<std::uint32_t> Ids(const std::vector<ProcessEntry>& entries) {
  std::vector<std::uint32_t> ids;
  for (const ProcessEntry& entry : entries) ids.push_back(entry.processId);
  return ids;
}

TEST(ProcessSnapshotTest, MatchesTheFileNameOfAPathOrABareNameIgnoringCase) {
  // Only entries whose last path component equals the searched name, ignoring case, should match:
  // ids 1, 2 and 6. A ".old" suffix, a matching directory name ("/opt/browser/helper"), a longer
  // name ("xbrowser"), "/" and the empty path all fail.
  const std::vector<ProcessEntry> snapshot = {
      {L"/opt/web/Browser", 1, 10},
      {L"browser", 2, 0},
      {L"/opt/web/browser.old", 3, 0},
      {L"/opt/browser/helper", 4, 0},
      {L"/opt/web/xbrowser", 5, 0},
      {L"BROWSER", 6, 0},
      {L"/", 7, 0},
      {L"", 8, 0},
  };
  // The entry with id 99 is already in the output, so its survival at the front shows that matches
  // are appended after existing entries.
  std::vector<ProcessEntry> found = {{L"kept", 99, 0}};
  AppendProcessesByExeName(snapshot, L"BROWSER", found);
  EXPECT_EQ(Ids(found), (std::vector<std::uint32_t>{99, 1, 2, 6}));
  // The matched entry keeps its original path case and its start time, not just its id.
  EXPECT_EQ(found[1].path, L"/opt/web/Browser");
  EXPECT_EQ(found[1].startTime, 10u);
  // A second search appends again.
  AppendProcessesByExeName(snapshot, L"browser", found);
  // Repeating the search adds ids 1, 2 and 6 again, so earlier results are not de-duplicated.
  EXPECT_EQ(Ids(found), (std::vector<std::uint32_t>{99, 1, 2, 6, 1, 2, 6}));
}

TEST(ProcessSnapshotTest, SnapshotHoldsTheRunningTestUnderItsPath) {
  // The "stale" entry shows that SnapshotProcesses replaces the vector's contents rather than
  // appending to them.
  std::vector<ProcessEntry> snapshot = {{L"stale", 1, 0}};
  ASSERT_EQ(SnapshotProcesses(snapshot), 0);
  const auto self = std::find_if(snapshot.begin(), snapshot.end(), [](const ProcessEntry& e) {
    // The platform id is cast so it compares in the entry's unsigned 32-bit type.
    return e.processId == static_cast<std::uint32_t>(platform::ProcessId());
  });
  ASSERT_NE(self, snapshot.end());
  EXPECT_EQ(self->path, CWString(platform::ExecutablePath()));
  // A zero start time would fail this check, so the test expects a real start time for its own
  // process.
  EXPECT_NE(self->startTime, 0u);
  EXPECT_EQ(std::count_if(snapshot.begin(), snapshot.end(),
                          [](const ProcessEntry& e) { return e.path == L"stale"; }),
            0);
}

}  // namespace
