// The rules on zip entry names, each a table: decoding, containment, the system's limits, UTF-8
// well-formedness and the local header's name against the directory's. The extraction tests show
// the same rules on whole zips.
#include "runtime/zip_names.h"

#include <gtest/gtest.h>

#include <string>

namespace qortest {
namespace {

// Each row pairs raw name bytes and the UTF-8 flag with the expected result: backslashes become
// slashes, unflagged bytes that are already well-formed UTF-8 are kept, other unflagged bytes are
// read as code page 437, and flagged ill-formed bytes each become U+FFFD.
TEST(ZipNamesTest, DecodingByFlagOrForm) {
  struct Row {
    std::string raw;
    bool utf8;
    std::string decoded;
  };
  for (const Row& row : std::initializer_list<Row>{
           {"a\\b.txt", false, "a/b.txt"},
           {"\xC3\xA9t\xC3\xA9", false, "\xC3\xA9t\xC3\xA9"},  // well-formed, unflagged
           {"\x82t\x82", false, "\xC3\xA9t\xC3\xA9"},          // code page 437
           {"\xFF\xFE", true, "\xEF\xBF\xBD\xEF\xBF\xBD"},     // flagged: U+FFFD
       }) {
    EXPECT_EQ(DecodeZipName(row.raw, row.utf8), row.decoded) << row.raw;
  }
}

TEST(ZipNamesTest, WellFormedUtf8) {
  for (const char* good : {"", "plain", "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80"}) {
    EXPECT_TRUE(WellFormedUtf8(good)) << good;
  }
  // Refused forms, in the order listed: two bytes that cannot start UTF-8, two overlong forms, a
  // surrogate, a code point past U+10FFFF, a cut-off sequence and a stray continuation byte.
  for (const char* bad : {"\xFF\xFE", "\xC0\xAF", "\xE0\x80\xAF", "\xED\xA0\x80",
                          "\xF4\x90\x80\x80", "\xC3", "a\x80"}) {
    EXPECT_FALSE(WellFormedUtf8(bad)) << bad;
  }
}

TEST(ZipNamesTest, ContainedPaths) {
  struct Row {
    std::string name;
    bool contained;
    std::string relative;
  };
  // Contained names come back normalized: "./" and empty segments dropped, the trailing slash cut
  // and backslashes made slashes; "..b" is an ordinary name, while any ".." that climbs out, a
  // leading slash or a drive prefix, even a bare "c:", is refused.
  for (const Row& row : std::initializer_list<Row>{
           {"a/b.txt", true, "a/b.txt"},
           {"./a//b/", true, "a/b"},
           {"a\\b", true, "a/b"},
           {"a/..b", true, "a/..b"},
           {"../x", false, ""},
           {"a/../../x", false, ""},
           {"..\\x", false, ""},
           {"/etc/x", false, ""},
           {"C:/x", false, ""},
           {"c:", false, ""},
       }) {
    std::string relative;
    EXPECT_EQ(ContainedZipPath(row.name, relative), row.contained) << row.name;
    if (row.contained) {
      EXPECT_EQ(relative, row.relative) << row.name;
    }
  }
}

TEST(ZipNamesTest, PathsPastTheSystemsLimits) {
  EXPECT_EQ(ZipPathFault("/d", "a/b"), "");
  // The length 3 keeps the NUL inside the string; a plain literal would end at it.
  EXPECT_EQ(ZipPathFault("/d", std::string("a\0b", 3)), "its name holds a NUL byte");
  EXPECT_EQ(ZipPathFault("/d", std::string(256, 'n')),
            "a name in its path is longer than 255 bytes, the system's limit");
  EXPECT_EQ(ZipPathFault("/d", std::string(255, 'n')), "");
  // Seven-byte "folder/" repeated 586 times gives 4102 bytes, past 4095 even before the "/d"
  // prefix.
  std::string deep;
  while (deep.size() < 4096) deep += "folder/";
  EXPECT_EQ(ZipPathFault("/d", deep),
            "its path would be longer than 4095 bytes, the system's limit");
}

TEST(ZipNamesTest, LocalNameAgainstTheDirectorys) {
  struct Row {
    const char* local;
    const char* listed;
    bool same;
  };
  // A local name may lack the directory's trailing slash but may not add one.
  for (const Row& row : std::initializer_list<Row>{
           {"a/b", "a/b", true},
           {"a/", "a/", true},
           {"a", "a/", true},
           {"a/", "a", false},  // a trailing slash the directory does not have
           {"a/c", "a/b", false},
       }) {
    EXPECT_EQ(SameZipName(row.local, row.listed), row.same) << row.local << " " << row.listed;
  }
}

}  // namespace
}  // namespace qortest
