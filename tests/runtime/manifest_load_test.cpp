// Loading manifests: results and log lines, unsafe paths, package choice, file rules, names
// and folders.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "tests/runtime/manifest_fixture.h"

namespace qortest {
namespace {

// An unversioned manifest for linux-x64 with two files.
constexpr char kManifest[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<qormanifest>
  <platformpackagemap>
    <plat platstring="windows-x64" package="winpkg"/>
    <plat platstring="linux-x64" package="rt64"/>
  </platformpackagemap>
  <packagelist>
    <package name="winpkg" zippackage="win.zip" filehash="00"/>
    <package name="rt64" zippackage="rt64.zip" filehash="ZIPMD5" rsafilehash="ZIPRSA">
      <launchinfo name="bin\qorc"/>
      <file id="1" file="bin\qorc" filehash="AA" rsafilehash="RA"/>
      <file id="2" file="lib/x/y.so" filehash="BB"/>
    </package>
  </packagelist>
</qormanifest>
)";

// Matches no package of kManifest.
constexpr char kOtherPlatform[] = R"(<qormanifest>
  <platformpackagemap><plat platstring="linux-x64" package="absent"/></platformpackagemap>
  <packagelist><package name="other" zippackage="other.zip"/></packagelist>
</qormanifest>)";

using Files = std::vector<std::vector<std::wstring>>;  // path, fileHash, rsaFileHash, id

// Flattens each entry into its path, hashes and id, in the manifest's order, so one comparison
// checks the order too. FilePath joins the cache folder with the entry's path.
Files FilesOf(const RuntimeManifest& manifest) {
  Files files;
  for (const ManifestFileEntry& f : manifest.files) {
    files.push_back({manifest.FilePath(f), f.FileHash(), f.RsaFileHash(), f.Id()});
  }
  return files;
}

using ManifestLoadTest = ManifestTest;

TEST_F(ManifestLoadTest, ResultsAndLogLines) {
  // A directory named folder.xml cannot be read as a file, and it fails with the same 3 as a file
  // that was never written.
  std::filesystem::create_directory(storage + "folder.xml");
  struct Case {
    std::string name;
    std::optional<std::string> xml;  // none: the file is not written
    int result;
    std::wstring logged;  // after "Xml <path>.  ", or the whole log when it starts with "Load"
  };
  // Removes the attribute together with its leading space, so the element stays well formed.
  const std::string noPackageZip = With(kManifest, R"( zippackage="rt64.zip")", "");
  const Case cases[] = {
      {"missing.xml", std::nullopt, 3,
       L"Load xml @.  Result 3\nXML failed consistency check (@ -> 3)\n"},
      {"folder.xml", std::nullopt, 3,
       L"Load xml @.  Result 3\nXML failed consistency check (@ -> 3)\n"},
      {"empty.xml", "", 13, L"Load xml @.  Result 13\nXML failed consistency check (@ -> 13)\n"},
      {"blank.xml", " \r\n\t", 13,
       L"Load xml @.  Result 13\nXML failed consistency check (@ -> 13)\n"},
      {"text.xml", "plain text", 8,
       L"Load xml @.  Result 8\nXML failed consistency check (@ -> 8)\n"},
      {"other.xml", "<manifest/>", 1, L"Malformed - no qormanifest section\n"},
      {"nomap.xml", "<!-- x --><QorManifest><packagelist/></QorManifest>", 1,
       L"Malformed - no platformpackagemap section\n"},
      {"noplat.xml",
       "<qormanifest><platformpackagemap><platform/></platformpackagemap><packagelist/>"
       "</qormanifest>",
       1, L"Malformed - platformpackagemap section does not have plat elements\n"},
      {"nolist.xml", With(With(kManifest, "<packagelist>", "<list>"), "</packagelist>", "</list>"),
       1, L"Malformed - packagelist section missing\n"},
      {"nozip.xml", noPackageZip, 1, L"Package rt64 - missing  zippackage attribute\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::wstring path = c.xml ? Put(c.name, *c.xml) : Wide(storage + c.name);
    EXPECT_EQ(manifest.Load(path), c.result);
    // The malformed cases return 1 but store 0, because their XML parsed. Parse failures store the
    // code they return.
    EXPECT_EQ(manifest.loadResult, c.result == 1 ? 0 : c.result);
    EXPECT_FALSE(manifest.IsLoaded());
    EXPECT_EQ(manifest.GetCacheFolder(), L"");
    EXPECT_EQ(manifest.GetZipPath(), L"");
    EXPECT_TRUE(manifest.files.empty());
    std::wstring expected = c.logged;
    // A parse failure's whole log is given, with '@' standing for the path. A malformed manifest
    // is logged as a successful parse ("Result 0"), and its message follows the "Xml <path>.  "
    // prefix.
    if (expected.starts_with(L"Load")) {
      for (size_t at; (at = expected.find(L'@')) != std::wstring::npos;) {
        expected.replace(at, 1, path);
      }
    } else {
      expected = L"Load xml " + path + L".  Result 0\nXml " + path + L".  " + expected;
    }
    EXPECT_EQ(log.Take(), expected);
  }
}

// In verbose mode the failure code goes to stdout as "Error: 3", and nothing reaches the log.
TEST_F(ManifestLoadTest, VerboseFailurePrintsTheCodeAndLogsNothing) {
  context.verbose = true;
  testing::internal::CaptureStdout();
  EXPECT_EQ(manifest.Load(Wide(storage + "missing.xml")), 3);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error: 3\n");
  EXPECT_EQ(log.Take(), L"");
}

TEST_F(ManifestLoadTest, ManifestOverSixteenMiBIsNotRead) {
  constexpr size_t kLimit = 16 * 1024 * 1024;
  std::string xml = kManifest;
  // Pads the good manifest with spaces to exactly 16 MiB, which still loads. One more byte makes
  // 16777217, and the file is refused unread with 3, the same code as a missing file, plus a log
  // line naming the limit.
  xml.append(kLimit - xml.size(), ' ');
  EXPECT_EQ(LoadText(xml, "limit.xml"), 0);
  EXPECT_TRUE(manifest.IsLoaded());

  xml += ' ';
  const std::wstring path = Put("over.xml", xml);
  // Discards the first load's log lines so that only the refusal is compared.
  log.Take();
  EXPECT_EQ(manifest.Load(path), 3);
  EXPECT_FALSE(manifest.IsLoaded());
  EXPECT_EQ(log.Take(), L"Load xml " + path + L".  Result 3\nXML failed consistency check (" +
                            path + L" -> 3)\nXml " + path +
                            L".  Larger than 16777216 bytes, not read\n");
}

TEST_F(ManifestLoadTest, GoodManifest) {
  ASSERT_EQ(LoadText(kManifest), 0);
  EXPECT_TRUE(manifest.IsLoaded());
  EXPECT_EQ(context.clientPackage, L"rt64");
  EXPECT_FALSE(manifest.version);
  EXPECT_EQ(manifest.platCount, 2u);
  EXPECT_EQ(manifest.packageCount, 2u);
  EXPECT_EQ(manifest.packageName, L"rt64");
  EXPECT_EQ(manifest.zipPackage, L"rt64.zip");
  EXPECT_EQ(manifest.fileHash, L"ZIPMD5");
  EXPECT_EQ(manifest.rsaFileHash, L"ZIPRSA");
  // The cache folder is the storage folder, the zip name and "-cache/": ".../work/" + "rt64.zip" +
  // "-cache/".
  const std::wstring cache = Wide(storage + "rt64.zip-cache/");
  EXPECT_EQ(manifest.GetCacheFolder(), cache);
  EXPECT_EQ(manifest.GetConfigFolder(), Wide(sandbox.config + "/rt64.zip-cache/"));
  // The backslash in launchinfo's "bin\qorc" comes back as '/'.
  EXPECT_EQ(manifest.GetLaunchExeName(), L"bin/qorc");
  EXPECT_EQ(manifest.GetZipPath(), Wide(storage + "rt64.zip"));
  EXPECT_EQ(FilesOf(manifest), (Files{{cache + L"bin/qorc", L"AA", L"RA", L"1"},
                                      {cache + L"lib/x/y.so", L"BB", L"", L"2"}}));
  EXPECT_EQ(manifest.manifestPath, storage + "rt.xml");
  EXPECT_EQ(log.Take(), L"Load xml " + Wide(storage + "rt.xml") +
                            L".  Result 0\nXML completed consistency check (0).\n");

  manifest.launcherMode = true;
  // Reset returns 0 and clears the loaded flag, launcher mode, the counts and the launch name. It
  // leaves the file list and package fields as they were.
  EXPECT_EQ(manifest.Reset(), 0);
  EXPECT_FALSE(manifest.IsLoaded());
  EXPECT_FALSE(manifest.launcherMode);
  EXPECT_EQ(manifest.platCount, 0u);
  EXPECT_EQ(manifest.packageCount, 0u);
  EXPECT_EQ(manifest.GetLaunchExeName(), L"");
  EXPECT_EQ(manifest.files.size(), 2u);  // kept, as the package fields are
  EXPECT_EQ(manifest.zipPackage, L"rt64.zip");
}

// After one good load, each unsafe variant must return 1 and leave every field of the good load
// untouched.
TEST_F(ManifestLoadTest, UnsafePathsAreRefusedAndNothingOfThemIsKept) {
  struct Case {
    std::string from;
    std::string to;
    std::wstring written;
  };
  // The refused manifests name another zip and program, so any field taken from them would show.
  const std::string fresh =
      With(With(kManifest, R"(zippackage="rt64.zip")", R"(zippackage="new.zip")"),
           R"(name="bin\qorc")", R"(name="new")");
  // `written` is how each refused path appears in the log. Its control bytes are written there as
  // \x escapes.
  const Case cases[] = {
      {R"(zippackage="new.zip")", R"(zippackage="..")", L".."},
      {R"(zippackage="new.zip")", R"(zippackage="/x")", L"/x"},
      {R"(zippackage="new.zip")", R"(zippackage="C:\x")", L"C:\\x"},
      {R"(<launchinfo name="new"/>)", R"(<launchinfo name="a\..\..\b"/>)", L"a\\..\\..\\b"},
      {R"(file="lib/x/y.so")", R"(file=".")", L"."},
      {R"(file="lib/x/y.so")", R"(file="")", L""},
      {R"(file="lib/x/y.so")", "file=\"../\x1b]0;t\x07\"", L"../\\x1B]0;t\\x07"},
  };
  ASSERT_EQ(LoadText(kManifest), 0);
  const std::wstring cache = manifest.GetCacheFolder();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.to);
    log.Take();
    // Each variant starts from `fresh`, so a field read from a refused manifest would show as
    // new.zip or "new".
    const std::string unsafe = With(fresh, c.from, c.to);
    EXPECT_EQ(LoadText(unsafe, "unsafe.xml"), 1);
    EXPECT_EQ(log.Take(), L"Load xml " + Wide(storage + "unsafe.xml") + L".  Result 0\nXml " +
                              Wide(storage + "unsafe.xml") + L".  Malformed - unsafe path " +
                              c.written + L"\n");
    EXPECT_FALSE(manifest.IsLoaded());
    EXPECT_TRUE(manifest.files.empty());
    EXPECT_EQ(manifest.zipPackage, L"rt64.zip");
    EXPECT_EQ(manifest.cacheFolder, cache);
    EXPECT_EQ(manifest.launchExeName, L"bin/qorc");

    // A later manifest without a package for this platform shows the last accepted fields.
    EXPECT_EQ(LoadText(kOtherPlatform, "other.xml"), 0);
    EXPECT_EQ(manifest.GetCacheFolder(), cache);
    EXPECT_EQ(manifest.GetLaunchExeName(), L"bin/qorc");
    EXPECT_EQ(manifest.GetZipPath(), Wide(storage + "rt64.zip"));
    // The matching plat of kOtherPlatform set the client package to "absent". Clearing it makes
    // each case start like the first.
    context.clientPackage.clear();
  }
}

// Non-ASCII UTF-8 in the id, path and hash decode to the wide characters shown. An empty
// rsafilehash is kept as an empty text, not treated as missing.
TEST_F(ManifestLoadTest, EntriesKeepTextsBeyondAsciiAndEmptyOnes) {
  ASSERT_EQ(LoadText(With(kManifest, R"(<file id="2" file="lib/x/y.so" filehash="BB"/>)",
                          "<file id=\"\xC3\xAF\" file=\"lib/\xC3\xA9/\xE2\x82\xAC.so\" "
                          "filehash=\"H\xC3\x89\" rsafilehash=\"\"/>")),
            0);
  const std::wstring cache = Wide(storage + "rt64.zip-cache/");
  EXPECT_EQ(FilesOf(manifest),
            (Files{{cache + L"bin/qorc", L"AA", L"RA", L"1"},
                   {cache + L"lib/\u00e9/\u20ac.so", L"H\u00c9", L"", L"\u00ef"}}));
}

// Which hash an entry needs depends on the root. Unversioned needs filehash. A versioned root with
// a signature element needs rsafilehash. A versioned root without one needs neither. An entry
// without a file attribute is always skipped. Attribute names match case-sensitively, so
// "fileHash" counts as missing, while the element name FILE is accepted.
TEST_F(ManifestLoadTest, FileEntriesFollowTheFormatRules) {
  const std::string files = R"(
      <file id="a" file="sub\dir\one" filehash="H1" rsafilehash="R1"/>
      <file id="b" file="two" filehash="H2"/>
      <file id="c" file="three" rsafilehash="R3"/>
      <file id="d" file="four" fileHash="H4" rsafilehash="R4"/>
      <file id="e" filehash="H5" rsafilehash="R5"/>
      <FILE id="f" file="six" filehash="H6" rsafilehash="R6"/>
    )";
  const std::string base =
      With(kManifest, R"(<file id="1" file="bin\qorc" filehash="AA" rsafilehash="RA"/>
      <file id="2" file="lib/x/y.so" filehash="BB"/>)",
           files);
  const std::string signedRoot = R"(<qormanifest version="2" signature="ignored">)";
  struct Case {
    std::string name;
    std::string xml;
    std::vector<std::wstring> ids;
    std::vector<std::wstring> skipped;  // "File x missing ..." lines, after "Xml <path>.  "
  };
  const std::wstring noFile = L"File entry missing file attribute (skipping)";
  const Case cases[] = {
      {"unversioned",
       base,
       {L"a", L"b", L"f"},
       {L"File three missing filehash attribute (skipping)",
        L"File four missing filehash attribute (skipping)", noFile}},
      {"signed",
       With(With(base, "<qormanifest>", signedRoot), "</packagelist>",
            "</packagelist><signature>x</signature>"),
       {L"a", L"c", L"d", L"f"},
       {L"File two missing rsafilehash attribute (skipping)", noFile}},
      {"versioned without signature",
       With(base, "<qormanifest>", signedRoot),
       {L"a", L"b", L"c", L"d", L"f"},
       {noFile}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(LoadText(c.xml), 0);
    std::vector<std::wstring> ids;
    for (const ManifestFileEntry& entry : manifest.files) ids.push_back(entry.Id());
    EXPECT_EQ(ids, c.ids);
    // "sub\dir\one" is joined to the cache folder with its backslashes turned into '/'.
    EXPECT_EQ(manifest.FilePath(manifest.files.front()),
              Wide(storage + "rt64.zip-cache/sub/dir/one"));
    const std::wstring logged = log.Take();
    for (const std::wstring& line : c.skipped) {
      EXPECT_NE(logged.find(L"Xml " + Wide(storage + "rt.xml") + L".  " + line + L"\n"),
                std::wstring::npos)
          << line;
    }
    // Each load writes two lines, the load result and the completed check, plus one line per
    // skipped entry.
    EXPECT_EQ(std::count(logged.begin(), logged.end(), L'\n'), 2 + std::ssize(c.skipped));
  }
}

// Element names, platstring and package name all match regardless of case. The plat without a
// platstring is passed over. The first matching plat wins over "third", and the first package
// named SECOND wins over its duplicate. The client package keeps the plat's own spelling.
TEST_F(ManifestLoadTest, NamesMatchWithoutCaseAndTheFirstMatchWins) {
  const std::string xml = R"(<QORMANIFEST>
  <PlatformPackageMap>
    <plat package="nostring"/>
    <PLAT platstring="LINUX-X64" package="Second"/>
    <plat platstring="linux-x64" package="third"/>
  </PlatformPackageMap>
  <PACKAGELIST>
    <package zippackage="noname.zip"/>
    <Package name="SECOND" zippackage="first.zip"><LAUNCHINFO name="run"/></Package>
    <package name="second" zippackage="duplicate.zip"/>
  </PACKAGELIST>
  <SIGNATURE>sig</SIGNATURE>
</QORMANIFEST>)";
  ASSERT_EQ(LoadText(xml), 0);
  EXPECT_EQ(context.clientPackage, L"Second");
  EXPECT_EQ(manifest.zipPackage, L"first.zip");
  EXPECT_EQ(manifest.GetLaunchExeName(), L"run");
  EXPECT_EQ(manifest.signature, "sig");
}

// When no plat matches, the load still succeeds with no files. The cache folder and launch name
// from the previous load stay in place.
TEST_F(ManifestLoadTest, NoPackageForThisPlatformKeepsThePreviousPackage) {
  ASSERT_EQ(LoadText(kManifest), 0);
  context.clientPackage = L"kept";
  ASSERT_EQ(LoadText(With(kOtherPlatform, "linux-x64", "linux-arm64"), "none.xml"), 0);
  EXPECT_EQ(context.clientPackage, L"kept");  // no plat matched
  EXPECT_TRUE(manifest.IsLoaded());
  EXPECT_TRUE(manifest.files.empty());
  EXPECT_EQ(manifest.GetCacheFolder(), Wide(storage + "rt64.zip-cache/"));
  EXPECT_EQ(manifest.GetLaunchExeName(), L"bin/qorc");

  // An empty package name selects only a package whose name is empty.
  const std::string emptyName = R"(<qormanifest>
  <platformpackagemap><plat platstring="linux-x64"/></platformpackagemap>
  <packagelist><package zippackage="no.zip"/><package name="" zippackage="empty.zip"/></packagelist>
</qormanifest>)";
  // The plat has no package attribute, so its package name is empty, and only the package with
  // name="" matches it.
  ASSERT_EQ(LoadText(emptyName, "empty.xml"), 0);
  EXPECT_EQ(context.clientPackage, L"");
  EXPECT_EQ(manifest.zipPackage, L"empty.zip");
}

// Without launchinfo the name is "qorc". A launchinfo with no name, or with an empty one, gives an
// empty name. In launcher mode a preset replaces the manifest's name, and even ".." then loads.
TEST_F(ManifestLoadTest, LaunchNames) {
  struct Case {
    std::string name;
    std::string launchInfo;  // replaces kManifest's launchinfo element
    bool launcherMode;
    std::string preset;
    std::wstring launchName;
  };
  const Case cases[] = {
      {"no launchinfo", "", false, "", L"qorc"},
      {"launchinfo without name", "<launchinfo/>", false, "", L""},
      {"empty name", R"(<launchinfo name=""/>)", false, "", L""},
      {"preset ignored outside launcher mode", "", false, "qorlauncher", L"qorc"},
      {"preset wins in launcher mode", R"(<launchinfo name=".."/>)", true, "qorlauncher",
       L"qorlauncher"},
      {"empty preset in launcher mode", "<launchinfo/>", true, "", L""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string xml = With(kManifest, R"(<launchinfo name="bin\qorc"/>)", c.launchInfo);
    // In launcher mode the plat is matched against the launcher platform, so the platstring is
    // switched, and the chosen package goes to launcherPackage.
    if (c.launcherMode) xml = With(xml, "linux-x64", "linux-launcher");
    manifest.launcherMode = c.launcherMode;
    manifest.presetLaunchName = c.preset;
    ASSERT_EQ(LoadText(xml), 0);
    EXPECT_EQ(manifest.GetLaunchExeName(), c.launchName);
    EXPECT_EQ(manifest.launcherMode, c.launcherMode);  // kept until the next reset
    EXPECT_EQ(c.launcherMode ? context.launcherPackage : context.clientPackage, L"rt64");
    // Resets the manifest and clears both packages, so no case inherits the previous one's mode or
    // package.
    manifest.Reset();
    context.clientPackage.clear();
    context.launcherPackage.clear();
  }
}

// A secure link, or secure mode 2 or 3, puts the cache under the install folder instead of the
// storage folder. A storage folder without a trailing separator gets one added, and an empty
// storage folder gives "/rt64.zip-cache/".
TEST_F(ManifestLoadTest, FoldersAndASecondLoad) {
  struct Case {
    std::string name;
    bool secureUrl;
    int mode;
    std::wstring storageFolder;
    std::wstring cache;
  };
  const std::wstring install = context.installDir;
  const Case cases[] = {
      {"binary storage", false, SECURE_LAUNCH_OFF, Wide(storage),
       Wide(storage) + L"rt64.zip-cache/"},
      {"secure link", true, SECURE_LAUNCH_OFF, Wide(storage), install + L"rt64.zip-cache/"},
      {"secure mode 2", false, SECURE_LAUNCH_DEFAULT_SECURE, Wide(storage),
       install + L"rt64.zip-cache/"},
      {"secure mode 3", false, SECURE_LAUNCH_FORCED, Wide(storage), install + L"rt64.zip-cache/"},
      {"no separator", false, SECURE_LAUNCH_OFF, L"/srv/cache", L"/srv/cache/rt64.zip-cache/"},
      {"empty storage folder", false, SECURE_LAUNCH_OFF, L"", L"/rt64.zip-cache/"},
  };
  const std::wstring path = Put("rt.xml", kManifest);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    context.secureLaunchUrl = c.secureUrl;
    context.secureLaunchMode = c.mode;
    context.binaryStorageFolder = c.storageFolder;
    ASSERT_EQ(manifest.Load(path), 0);
    EXPECT_EQ(manifest.GetCacheFolder(), c.cache);
    EXPECT_EQ(manifest.FilePath(manifest.files.front()), c.cache + L"bin/qorc");
    // The config folder comes from the config storage folder alone, so it is the same in every
    // case.
    EXPECT_EQ(manifest.GetConfigFolder(), Wide(sandbox.config + "/rt64.zip-cache/"));
  }

  // The zip path follows the storage folder at the time of the call; the folders do not.
  context.secureLaunchUrl = false;
  context.secureLaunchMode = SECURE_LAUNCH_OFF;
  context.binaryStorageFolder = L"/a/";
  ASSERT_EQ(manifest.Load(path), 0);
  context.binaryStorageFolder = L"/b";
  // Although "/b" has no trailing separator, one is added before the zip name.
  EXPECT_EQ(manifest.GetZipPath(), L"/b/rt64.zip");
  EXPECT_EQ(manifest.GetCacheFolder(), L"/a/rt64.zip-cache/");

  // The second manifest keeps only entry 1, and the single remaining file shows that a load
  // replaces the list instead of appending to it.
  const std::string second =
      With(kManifest, R"(<file id="2" file="lib/x/y.so" filehash="BB"/>)", "");
  ASSERT_EQ(LoadText(second, "second.xml"), 0);
  ASSERT_EQ(manifest.files.size(), 1u);
  EXPECT_EQ(manifest.files[0].Id(), L"1");
}

}  // namespace
}  // namespace qortest
