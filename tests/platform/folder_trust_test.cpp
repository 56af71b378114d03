// Folder trust: the folder itself, a link at its name not followed, must be the running user's
// or root's and writable by nobody else; with a marker name it must also hold that marker as a
// regular file of the user's, unless it is the exempt folder.
#include "platform/folder_trust.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/text.h"
#include "tests/support/sandbox.h"

namespace {

namespace fs = std::filesystem;
using platform::FolderFault;

platform::FolderJudgement Judge(const std::string& path, const std::string& marker = "",
                                const std::string& exempt = "") {
  return platform::JudgeFolder(platform::DecodeUtf8(path), platform::DecodeUtf8(marker),
                               platform::DecodeUtf8(exempt));
}

// A folder below the sandbox with exactly `mode` (chmod, so the umask plays no part).
std::string Folder(const qortest::Sandbox& box, const std::string& name, mode_t mode) {
  const std::string path = box.work + "/" + name;
  fs::create_directory(path);
  chmod(path.c_str(), mode);
  return path;
}

TEST(FolderTrustTest, OwnerAndModeOfTheFolderItself) {
  qortest::Sandbox box;
  const std::string open = Folder(box, "open", 0777);
  fs::create_directory_symlink(open, box.work + "/link-to-open");
  fs::create_directory_symlink(Folder(box, "private", 0700), box.work + "/link-to-private");
  fs::create_directory_symlink(box.work + "/private", Folder(box, "above", 0700) + "/inner");
  std::ofstream(box.work + "/file") << "x";
  const struct {
    std::string path;
    int code;
    FolderFault fault;
  } cases[] = {
      {Folder(box, "owner-only", 0700), 0, FolderFault::None},
      {Folder(box, "readable", 0755), 0, FolderFault::None},
      {Folder(box, "read-only", 0555), 0, FolderFault::None},
      {Folder(box, "search-only", 0100), 0, FolderFault::None},
      {Folder(box, "group-writable", 0770), platform::kFolderNotTrusted, FolderFault::Mode},
      {Folder(box, "others-writable", 0703), platform::kFolderNotTrusted, FolderFault::Mode},
      {Folder(box, "sticky", 01777), platform::kFolderNotTrusted, FolderFault::Mode},
      // A link at the folder's own name is refused, with or without a trailing "/"; links
      // above it are followed.
      {box.work + "/link-to-private", platform::kFolderNotTrusted, FolderFault::Link},
      {box.work + "/link-to-private/", platform::kFolderNotTrusted, FolderFault::Link},
      {box.work + "/link-to-open", platform::kFolderNotTrusted, FolderFault::Link},
      {box.work + "/link-to-private/.", 0, FolderFault::None},
      {"/", 0, FolderFault::None},  // root-owned, writable by root alone
      {box.work + "/file", 3, FolderFault::None},
      {box.work + "/missing", 2, FolderFault::None},
  };
  for (const auto& c : cases) {
    const platform::FolderJudgement judgement = Judge(c.path);
    EXPECT_EQ(judgement.code, c.code) << c.path;
    EXPECT_EQ(judgement.fault, c.fault) << c.path;
  }
  const platform::FolderJudgement link = Judge(box.work + "/link-to-open");
  EXPECT_EQ(platform::EncodeUtf8(link.linkTarget), open);
  EXPECT_EQ(Judge(box.work + "/sticky").mode, 01777u);
}

TEST(FolderTrustTest, TheMarkerIsARegularFileOfTheUsersUnlessTheFolderIsExempt) {
  qortest::Sandbox box;
  const std::string marker = ".marker";
  const std::string exempt = Folder(box, "exempt", 0700);
  const std::string marked = Folder(box, "marked", 0700);
  std::ofstream(marked + "/" + marker) << "";
  const std::string linked = Folder(box, "linked", 0700);
  fs::create_symlink(marked + "/" + marker, linked + "/" + marker);
  const std::string folderMarker = Folder(box, "folder-marker", 0700);
  fs::create_directory(folderMarker + "/" + marker);
  // The exempt name as a link to a folder exempts nothing.
  fs::create_directory_symlink(Folder(box, "behind", 0700), box.work + "/exempt-link");
  const struct {
    std::string path;
    std::string exempt;
    FolderFault fault;
  } cases[] = {
      {marked, exempt, FolderFault::None},
      {exempt, exempt, FolderFault::None},
      {exempt, "", FolderFault::MarkerMissing},
      {box.work + "/behind", box.work + "/exempt-link", FolderFault::MarkerMissing},
      {linked, exempt, FolderFault::MarkerNotFile},
      {folderMarker, exempt, FolderFault::MarkerNotFile},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Judge(c.path, marker, c.exempt).fault, c.fault) << c.path << " " << c.exempt;
  }
}

TEST(FolderTrustTest, FolderOrMarkerOfAnotherUserIsRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "giving a folder to another user needs root";
  qortest::Sandbox box;
  const std::string foreign = Folder(box, "foreign", 0700);
  ASSERT_EQ(chown(foreign.c_str(), 65534, 65534), 0);
  const platform::FolderJudgement folder = Judge(foreign);
  EXPECT_EQ(folder.fault, FolderFault::Owner);
  EXPECT_EQ(folder.owner, 65534u);
  const std::string own = Folder(box, "own", 0700);
  std::ofstream(own + "/.marker") << "";
  ASSERT_EQ(chown((own + "/.marker").c_str(), 65534, 65534), 0);
  const platform::FolderJudgement marker = Judge(own, ".marker");
  EXPECT_EQ(marker.fault, FolderFault::MarkerOwner);
  EXPECT_EQ(marker.owner, 65534u);
}

TEST(FolderTrustTest, AFileIsCreatedOnlyInTheFolderJudged) {
  qortest::Sandbox box;
  const std::string folder = Folder(box, "judged", 0700);
  const platform::FolderJudgement judged = Judge(folder);
  ASSERT_EQ(judged.code, 0);
  EXPECT_EQ(platform::IdentityOfFolder(platform::DecodeUtf8(folder + "/")), judged.identity);
  // Swapped for a link to another folder after the judgement: nothing is written there.
  const std::string other = Folder(box, "other", 0700);
  fs::rename(folder, box.work + "/moved");
  fs::create_directory_symlink(other, folder);
  EXPECT_EQ(platform::CreateFileInFolder(platform::DecodeUtf8(folder), judged.identity, L"m", "x"),
            platform::kFolderNotTrusted);
  EXPECT_FALSE(fs::exists(other + "/m"));
  fs::remove(folder);
  fs::rename(box.work + "/moved", folder);
  EXPECT_EQ(platform::CreateFileInFolder(platform::DecodeUtf8(folder), judged.identity, L"m", "x"),
            0);
  EXPECT_EQ(platform::CreateFileInFolder(platform::DecodeUtf8(folder), judged.identity, L"m", "x"),
            80);
}

}  // namespace
