// File and folder existence under literal names.
#include "foundation/file_checks.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/support/sandbox.h"

namespace {

// FileExists is true only for a regular file named without a trailing slash, while DirectoryExists
// accepts a folder with or without one. Names are taken literally: "fol*" finds nothing although
// "folder" exists, and the folder really named "wild*" is found. Empty text is neither a file nor
// a folder.
TEST(FileChecksTest, FilesAndFolders) {
  qortest::Sandbox box;
  const CWString root(box.tmp);
  std::ofstream(box.tmp + "/file") << "x";
  std::filesystem::create_directory(box.tmp + "/folder");
  std::filesystem::create_directory(box.tmp + "/wild*");
  const struct {
    CWString path;
    bool file;
    bool folder;
  } cases[] = {
      {root + L"/file", true, false},
      {root + L"/file/", false, false},
      {root + L"/folder", false, true},
      {root + L"/folder/", false, true},
      {root + L"/missing", false, false},
      {root + L"/fol*", false, false},
      {root + L"/wild*", false, true},
      {L"/", false, true},
      {L"", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FileExists(c.path), c.file) << WideToUtf8(c.path);
    EXPECT_EQ(DirectoryExists(c.path), c.folder) << WideToUtf8(c.path);
  }
}

}  // namespace
