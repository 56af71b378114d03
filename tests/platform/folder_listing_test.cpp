// Folder listings: every entry with its kind, links never followed, sorted, odd names left out,
// and the codes of what cannot be listed.
#include "platform/folder_listing.h"

#include <gtest/gtest.h>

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
  std::ofstream(folder + "/a-file") << "x";
  fs::create_symlink(folder + "/b-folder", folder + "/c-link");
  std::ofstream(folder + "/back\\slash") << "x";
  std::ofstream(folder + "/bad\xff") << "x";
  std::ofstream(folder + "/gr\xc3\xbc\xc3\x9f") << "x";

  platform::FolderListing listing;
  ASSERT_EQ(platform::ListFolder(Wide(folder), false, listing), 0);
  ASSERT_EQ(listing.size(), 4u);
  EXPECT_EQ(listing[0].name, L"a-file");
  EXPECT_EQ(listing[0].kind, platform::EntryKind::File);
  EXPECT_EQ(listing[1].name, L"b-folder");
  EXPECT_EQ(listing[1].kind, platform::EntryKind::Folder);
  EXPECT_EQ(listing[2].name, L"c-link");
  EXPECT_EQ(listing[2].kind, platform::EntryKind::Link);
  EXPECT_EQ(listing[3].name, L"gr\u00fc\u00df");
}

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
