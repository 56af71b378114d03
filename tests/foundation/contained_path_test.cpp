// Relative paths from manifests and packages: separators converted, escapes refused.
#include "foundation/contained_path.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Backslashes become slashes before the check, and the rewritten path is kept even when refused.
// Refused are an empty path, "." or ".." components, empty components from doubled or trailing
// slashes, rooted paths and letter-colon prefixes. Names that merely contain dots, or a digit
// before ':', pass.
TEST(ContainedPathTest, AcceptsOnlyPathsInsideTheirFolder) {
  struct Case {
    std::wstring path;
    bool contained;
    std::wstring converted;
  };
  const Case cases[] = {
      {L"qorc", true, L"qorc"},
      {L"bin\\lib\\x.so", true, L"bin/lib/x.so"},
      {L"a/b..c/.d", true, L"a/b..c/.d"},
      {L"..x", true, L"..x"},
      {L"1:x", true, L"1:x"},
      {L"", false, L""},
      {L"..", false, L".."},
      {L".", false, L"."},
      {L"/x", false, L"/x"},
      {L"\\x", false, L"/x"},
      {L"C:\\x", false, L"C:/x"},
      {L"c:x", false, L"c:x"},
      {L"a\\..\\..\\b", false, L"a/../../b"},
      {L"a/./b", false, L"a/./b"},
      {L"a//b", false, L"a//b"},
      {L"a/", false, L"a/"},
  };
  for (const Case& c : cases) {
    std::wstring path = c.path;
    EXPECT_EQ(MakeContainedRelativePath(path), c.contained) << c.path;
    EXPECT_EQ(path, c.converted);
  }
}

}  // namespace
