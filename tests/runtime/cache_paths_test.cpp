// Whole-component path tests: inside a folder, and what the cleanup may remove.
#include "runtime/cache_paths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/text.h"
#include "tests/support/sandbox.h"

namespace {

namespace fs = std::filesystem;

// Converts UTF-8 test paths to the wide strings that CheckRemovalTarget takes.
std::wstring Wide(const std::string& text) { return platform::DecodeUtf8(text); }

// The kind probe handed to CheckRemovalTarget. symlink_status does not follow links, so a link is
// reported as Link and not as the folder it points to. A lookup error with type none counts as
// None, like a missing entry. Kinds other than link, folder or regular file become Other.
platform::EntryKind KindOnDisk(std::wstring_view path) {
  std::error_code error;
  const fs::file_status status = fs::symlink_status(platform::EncodeUtf8(path), error);
  switch (status.type()) {
    case fs::file_type::not_found:
    case fs::file_type::none:
      return platform::EntryKind::None;
    case fs::file_type::symlink:
      return platform::EntryKind::Link;
    case fs::file_type::directory:
      return platform::EntryKind::Folder;
    case fs::file_type::regular:
      return platform::EntryKind::File;
    default:
      return platform::EntryKind::Other;
  }
}

TEST(PathWithinTest, WholeComponentsInEitherCase) {
  struct Case {
    const wchar_t* path;
    const wchar_t* folder;
    bool exact;
    bool ignoringCase;
  };
  // A match must end on a whole component: rt.zip-cache2 and rt.zip are not inside rt.zip-cache.
  // Doubled slashes and a missing trailing slash on the folder make no difference, and the folder
  // itself counts as inside. Only the Ignored mode accepts /S//RT.zip-cache. A relative path, an
  // empty folder or a relative folder never matches.
  const Case cases[] = {
      {L"/s/rt.zip-cache/bin/client", L"/s/rt.zip-cache/", true, true},
      {L"/s/rt.zip-cache", L"/s/rt.zip-cache/", true, true},
      {L"/s//rt.zip-cache/x", L"/s/rt.zip-cache", true, true},
      {L"/S//RT.zip-cache/x", L"/s/rt.zip-cache", false, true},
      {L"/s/rt.zip-cache2/x", L"/s/rt.zip-cache/", false, false},
      {L"/s/rt.zip", L"/s/rt.zip-cache/", false, false},
      {L"client", L"/s/rt.zip-cache/", false, false},
      {L"/s/x", L"", false, false},
      {L"/s/x", L"s/", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PathWithin(c.path, c.folder, NameCase::Exact), c.exact)
        << platform::EncodeUtf8(c.path) << " in " << platform::EncodeUtf8(c.folder);
    EXPECT_EQ(PathWithin(c.path, c.folder, NameCase::Ignored), c.ignoringCase)
        << platform::EncodeUtf8(c.path) << " in " << platform::EncodeUtf8(c.folder);
  }
}

TEST(CheckRemovalTargetTest, OnlyStrictlyInsideAndNeverThroughALink) {
  qortest::Sandbox box;
  // real-store holds the entries; store points to it through a link; config is a plain folder;
  // outside is where escaping links lead.
  const std::string real = box.work + "/real-store";
  const std::string store = box.work + "/store";  // a link: the folders themselves may be links
  const std::string config = box.work + "/config";
  const std::string outside = box.work + "/outside";
  for (const std::string& folder : {real + "/sub", config + "/qorc-a.zip-cache", outside}) {
    fs::create_directories(folder);
  }
  fs::create_directory_symlink(real, store);
  // store-x shares store's text as a prefix but is a separate folder, so a plain prefix test would
  // wrongly accept its entry.
  fs::create_directories(box.work + "/store-x");
  std::ofstream(real + "/a.zip") << "z";
  std::ofstream(outside + "/victim") << "v";
  // One link sits in the middle of an entry's path and one is the entry itself; they lead to
  // different results below.
  fs::create_directory_symlink(outside, real + "/link-mid");
  fs::create_directory_symlink(outside, real + "/link-entry");
  // store is given with a trailing slash and config without one, so both spellings of an allowed
  // folder are used.
  const std::vector<CWString> folders = {CWString(Wide(store + "/")), CWString(Wide(config))};

  struct Case {
    std::string entry;
    RemovalTarget expected;
  };
  // The allowed folders themselves are refused with or without a slash, and so is any path with .
  // or .. components, an upper-case spelling or a link before its last component. A link as the
  // last component, with or without a trailing slash, yields Link. A missing entry or missing
  // parent yields Missing. Relative, root and empty paths are refused.
  const Case cases[] = {
      {store + "/a.zip", RemovalTarget::Entry},
      {store + "//sub/", RemovalTarget::Entry},
      {config + "/qorc-a.zip-cache/", RemovalTarget::Entry},
      {store, RemovalTarget::Refused},
      {store + "/", RemovalTarget::Refused},
      {store + "/../outside/victim", RemovalTarget::Refused},
      {store + "/sub/./a", RemovalTarget::Refused},
      {box.work + "/store-x/a.zip", RemovalTarget::Refused},
      {box.work + "/STORE/a.zip", RemovalTarget::Refused},
      {store + "/link-mid/victim", RemovalTarget::Refused},
      {store + "/link-entry", RemovalTarget::Link},
      {store + "/link-entry/", RemovalTarget::Link},
      {store + "/missing.zip", RemovalTarget::Missing},
      {store + "/missing/a.zip", RemovalTarget::Missing},
      {"relative/a.zip", RemovalTarget::Refused},
      {"/", RemovalTarget::Refused},
      {"", RemovalTarget::Refused},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CheckRemovalTarget(Wide(c.entry), folders, KindOnDisk), c.expected) << c.entry;
  }
}

}  // namespace
