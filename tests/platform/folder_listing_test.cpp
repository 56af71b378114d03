// Folder listings: every entry with its kind, links never followed, sorted, odd names left out,
// and the codes of what cannot be listed.
#include "platform/folder_listing.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "platform/text.h"
#include "tests/support/sandbox.h"

namespace {

namespace fs = std::filesystem;

std::wstring Wide(const std::string& text) { return platform::DecodeUtf8(text); }

TEST(FolderListingTest, EntriesSortedWithKindsAndOddNamesLeftOut) {
  qortest::Sandbox box;
  const std::string folder = box.work + "/list";
  fs::create_directories(folder + "/b-folder");
  std::ofstream(folder + "/a-file") << "xyz";
  fs::create_symlink(folder + "/b-folder", folder + "/c-link");
  fs::create_symlink(folder + "/a-file", folder + "/d-file-link");
  std::ofstream(folder + "/back\\slash") << "x";
  std::ofstream(folder + "/bad\xff") << "x";
  std::ofstream(folder + "/gr\xc3\xbc\xc3\x9f") << "x";
  fs::permissions(folder + "/a-file", fs::perms::owner_read);
  // 978307200 s after 1970 plus 11644473600 s from 1601 to 1970 is 12622780800 s, which times
  // 10,000,000 gives the 126227808000000000 ticks expected below.
  fs::last_write_time(folder + "/a-file",
                      fs::file_time_type::clock::from_sys(
                          std::chrono::sys_seconds{std::chrono::seconds{978307200}}));

  platform::FolderListing listing;
  ASSERT_EQ(platform::ListFolder(Wide(folder), false, listing), 0);
  // The two names left out are the one with a backslash and the one that is not valid UTF-8. The
  // other five remain, sorted by name, with "." reported separately as self.
  EXPECT_EQ(listing.leftOut, 2u);
  EXPECT_EQ(listing.self.name, L".");
  EXPECT_EQ(listing.self.kind, platform::EntryKind::Folder);
  EXPECT_TRUE(listing.self.ownerWrite);
  const auto& entries = listing.entries;
  ASSERT_EQ(entries.size(), 5u);
  EXPECT_EQ(entries[0].name, L"a-file");
  EXPECT_EQ(entries[0].kind, platform::EntryKind::File);
  EXPECT_EQ(entries[0].size, 3u);
  // Write permission is reported from the owner-write bit: owner_read alone gives false.
  EXPECT_FALSE(entries[0].ownerWrite);
  // 2001-01-01 in 100-ns ticks since 1601.
  EXPECT_EQ(entries[0].lastWriteTime, 126227808000000000u);
  EXPECT_EQ(entries[1].name, L"b-folder");
  EXPECT_EQ(entries[1].kind, platform::EntryKind::Folder);
  EXPECT_EQ(entries[2].name, L"c-link");
  EXPECT_EQ(entries[2].kind, platform::EntryKind::Link);
  // Links are not followed for their kind, but linkToFolder tells a link to a folder (c-link) from
  // a link to a file (d-file-link).
  EXPECT_TRUE(entries[2].linkToFolder);
  EXPECT_EQ(entries[3].kind, platform::EntryKind::Link);
  EXPECT_FALSE(entries[3].linkToFolder);
  EXPECT_EQ(entries[4].name, L"gr\u00fc\u00df");
}

// A missing path gives 2 and a plain file gives 267. With the second argument true, a link at the
// path itself is refused with 267; with false, the link is followed and its folder listed.
TEST(FolderListingTest, WhatCannotBeListed) {
  qortest::Sandbox box;
  fs::create_directories(box.work + "/real");
  std::ofstream(box.work + "/file") << "x";
  fs::create_symlink(box.work + "/real", box.work + "/link");
  platform::FolderListing listing;
  EXPECT_EQ(platform::ListFolder(Wide(box.work + "/missing"), false, listing), 2);
  EXPECT_EQ(platform::ListFolder(Wide(box.work + "/file"), false, listing), 267);
  EXPECT_EQ(platform::ListFolder(Wide(box.work + "/link"), true, listing), 267);
  EXPECT_EQ(platform::ListFolder(Wide(box.work + "/link"), false, listing), 0);
}

}  // namespace
