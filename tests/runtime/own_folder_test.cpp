// The launcher's own folders: the default one, and those it marks when it creates them or finds
// them empty; a marker is never written through a link, nor taken from one.
#include "runtime/own_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/text.h"
#include "tests/support/sandbox.h"
#include "tests/support/scoped_env.h"

namespace {

namespace fs = std::filesystem;

// The folder passes the rule the cleanup applies.
bool IsOwnFolder(const CWString& folder) {
  // A code of 0 means the folder passes that rule.
  return JudgeLauncherFolder(folder, FolderUse::Clean).code == 0;
}

class OwnFolderTest : public ::testing::Test {
 protected:
  // HOME points into the sandbox so the default folder resolves there. USERPROFILE is unset so it
  // cannot be used instead.
  void SetUp() override { env_.Set("HOME", box_.home).Unset("USERPROFILE"); }

  static CWString Wide(const std::string& text) { return CWString(platform::DecodeUtf8(text)); }
  static std::string Marker(const std::string& folder) {
    return folder + "/" + platform::EncodeUtf8(kOwnFolderMarker);
  }

  qortest::Sandbox box_;
  qortest::ScopedEnv env_;
};

// Each folder starts unmarked with mode 0700. Marking succeeds after a 0 result, or after 183 on
// an empty folder. A stray file, mode 0777, or a link at the marker's name leaves the folder
// failing the check.
TEST_F(OwnFolderTest, CreatedOrEmptyFoldersAreMarkedOthersNot) {
  const std::string outside = box_.work + "/outside-file";
  const struct {
    const char* name;
    int created;  // CreateFolder's result
    void (*prepare)(const std::string& folder, const std::string& outside);
    bool own;
  } cases[] = {
      {"created", 0, [](const std::string&, const std::string&) {}, true},
      {"found empty", 183, [](const std::string&, const std::string&) {}, true},
      {"found holding a file", 183,
       [](const std::string& folder, const std::string&) {
         std::ofstream(folder + "/holiday-photos.zip") << "photos";
       },
       false},
      {"writable by others", 183,
       [](const std::string& folder, const std::string&) { chmod(folder.c_str(), 0777); }, false},
      // A link planted at the marker's name is neither followed nor taken for a marker.
      {"created, a link at the marker's name", 0,
       [](const std::string& folder, const std::string& outside) {
         fs::create_symlink(outside, Marker(folder));
       },
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string folder = box_.work + "/" + c.name;
    fs::create_directory(folder);
    // Mode 0700 makes sure only the "writable by others" case fails on permissions.
    chmod(folder.c_str(), 0700);
    c.prepare(folder, outside);
    EXPECT_FALSE(IsOwnFolder(Wide(folder)));
    MarkOwnFolder(Wide(folder), c.created);
    EXPECT_EQ(IsOwnFolder(Wide(folder)), c.own);
    // The link's target must never come into existence, which shows the link was not written
    // through.
    EXPECT_FALSE(fs::exists(outside));
  }
}

// The default folder passes without a marker, and marking it writes none. Its parent, the home
// folder, does not pass.
TEST_F(OwnFolderTest, TheDefaultFolderIsOwnWithoutAMarker) {
  const std::string folder = box_.home + "/.qorc-webcache";
  EXPECT_EQ(DefaultStorageFolder(), Wide(folder));
  fs::create_directory(folder);
  MarkOwnFolder(Wide(folder + "/"), 0);
  EXPECT_TRUE(IsOwnFolder(Wide(folder + "/")));
  EXPECT_FALSE(fs::exists(Marker(folder)));
  EXPECT_FALSE(IsOwnFolder(Wide(box_.home)));
}

// A folder holding only its marker is removed and 0 is returned. One that also holds another file
// stays, keeps its marker, and gets a non-zero result.
TEST_F(OwnFolderTest, AFolderGoesWithItsMarkerOnlyWhenNothingElseIsLeft) {
  const std::string kept = box_.work + "/kept";
  const std::string gone = box_.work + "/gone";
  for (const std::string& folder : {kept, gone}) {
    fs::create_directory(folder);
    MarkOwnFolder(Wide(folder), 0);
  }
  std::ofstream(kept + "/notes.txt") << "notes";
  EXPECT_EQ(RemoveOwnFolderIfEmpty(Wide(gone)), 0);
  EXPECT_FALSE(fs::exists(gone));
  EXPECT_NE(RemoveOwnFolderIfEmpty(Wide(kept)), 0);
  EXPECT_TRUE(IsOwnFolder(Wide(kept)));
}

}  // namespace
