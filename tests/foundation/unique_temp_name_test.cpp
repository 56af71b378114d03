// Unique temporary names: the letters each number picks, ".tmp" for an empty name, and a taken
// name (a dangling link counts) drawing new letters.
#include "foundation/unique_temp_name.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <vector>

#include "platform/text.h"
#include "tests/support/sandbox.h"

namespace {

namespace fs = std::filesystem;

// The lambda keeps its own counter and wraps modulo the list size, so the numbers repeat in a
// loop.
TempLetterSource Script(std::vector<unsigned> numbers) {
  return [numbers, at = size_t{0}]() mutable { return numbers[at++ % numbers.size()]; };
}

TEST(UniqueTempNameTest, ScriptedLettersAndTakenNames) {
  qortest::Sandbox box;
  APath folder;
  ASSERT_EQ(folder.SetNativeFolder(CWString(box.tmp)), 0);
  const CWString dir(box.tmp + "/");

  CWString name;
  // Each number picks a letter modulo 26, so 0, 25 and 28 give A, Z and C. An empty name becomes
  // ".tmp" after the "_AZC." prefix, hence the double dot.
  MakeUniqueTempName(folder, name, Script({0, 25, 26 + 2}));
  EXPECT_EQ(name, dir + L"_AZC..tmp");

  // A dangling link makes _ABC.f.txt count as taken, so the next three numbers draw D, E and F.
  fs::create_symlink(box.tmp + "/nowhere", box.tmp + "/_ABC.f.txt");
  name = L"f.txt";
  MakeUniqueTempName(folder, name, Script({0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(name, dir + L"_DEF.f.txt");
}

TEST(UniqueTempNameTest, RandomLettersGiveAFreeName) {
  qortest::Sandbox box;
  APath folder;
  ASSERT_EQ(folder.SetNativeFolder(CWString(box.tmp)), 0);
  CWString name = L"x";
  MakeUniqueTempName(folder, name);
  EXPECT_TRUE(std::regex_match(platform::EncodeUtf8(name), std::regex(box.tmp + "/_[A-Z]{3}\\.x")))
      << platform::EncodeUtf8(name);
  // symlink_status also sees dangling links, and the check confirms the name is free and was not
  // created.
  EXPECT_FALSE(fs::exists(fs::symlink_status(platform::EncodeUtf8(name))));
}

}  // namespace
