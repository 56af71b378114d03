// Folder trust: the folder itself (links followed) must be the running user's or root's and
// writable by nobody else.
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

int Problem(const std::string& path) {
  return platform::FolderTrustProblem(platform::DecodeUtf8(path));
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
  std::ofstream(box.work + "/file") << "x";
  const struct {
    std::string path;
    int problem;
  } cases[] = {
      {Folder(box, "owner-only", 0700), 0},
      {Folder(box, "readable", 0755), 0},
      {Folder(box, "read-only", 0555), 0},
      {Folder(box, "search-only", 0100), 0},
      {Folder(box, "group-writable", 0770), platform::kFolderNotTrusted},
      {Folder(box, "others-writable", 0703), platform::kFolderNotTrusted},
      {Folder(box, "sticky", 01777), platform::kFolderNotTrusted},
      {box.work + "/link-to-private/", 0},
      {box.work + "/link-to-open", platform::kFolderNotTrusted},
      {"/", 0},  // root-owned, writable by root alone
      {box.work + "/file", 3},
      {box.work + "/missing", 2},
  };
  for (const auto& c : cases) EXPECT_EQ(Problem(c.path), c.problem) << c.path;
}

TEST(FolderTrustTest, FolderOfAnotherUserIsRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "giving a folder to another user needs root";
  qortest::Sandbox box;
  const std::string foreign = Folder(box, "foreign", 0700);
  ASSERT_EQ(chown(foreign.c_str(), 65534, 65534), 0);
  EXPECT_EQ(Problem(foreign), platform::kFolderNotTrusted);
}

}  // namespace
