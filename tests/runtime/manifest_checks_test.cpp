// Trusting manifests, zips and files: MD5 digests, RSA-SHA256 signatures with the test key, and
// the manifest's signed text.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "runtime/file_digest.h"
#include "runtime/signature_checks.h"
#include "tests/runtime/manifest_fixture.h"

namespace qortest {
namespace {

using ManifestChecksTest = ManifestTest;

TEST_F(ManifestChecksTest, CheckFileMd5) {
  // The file holds "hello"; the expected digests are its MD5 in Md5Hex's spelling and in upper
  // case.
  const std::wstring file = Put("file.bin", "hello");
  const std::wstring md5 = Wide(Md5Hex("hello"));
  std::wstring upper = md5;
  for (wchar_t& c : upper) c = static_cast<wchar_t>(std::towupper(c));
  std::filesystem::create_directory(storage + "folder");
  struct Case {
    std::wstring path;
    std::wstring expected;
    bool ok;
  };
  // Hex letters compare without regard to case, but any extra or missing character fails. A
  // missing file fails, and so does a folder, even against the digest of empty input.
  const Case cases[] = {
      {file, md5, true},
      {file, upper, true},
      {file, Wide(Md5Hex("hellO")), false},
      {file, md5 + L"0", false},
      {file, md5.substr(1), false},
      {Wide(storage + "missing"), md5, false},
      {Wide(storage + "folder"), Wide(Md5Hex("")), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CheckFileMd5(c.path, c.expected), c.ok) << c.path << L" " << c.expected;
  }
  log.Take();
  EXPECT_TRUE(CheckFileMd5(file, upper));
  // Even a match is logged, with the expected digest as given, then the computed one. An empty
  // expected digest shows as <BLANK>, and a missing file leaves the computed part empty.
  EXPECT_EQ(log.Take(),
            L"Runtime package : " + file + L" :: (xml) " + upper + L" vs " + md5 + L" (actual)\n");
  EXPECT_FALSE(CheckFileMd5(file, L""));
  EXPECT_FALSE(CheckFileMd5(Wide(storage + "missing"), L""));
  EXPECT_EQ(log.Take(), L"Runtime package : " + file + L" :: (xml) <BLANK> vs " + md5 +
                            L" (actual)\nRuntime package : " + Wide(storage + "missing") +
                            L" :: (xml) <BLANK> vs  (actual)\n");
}

TEST_F(ManifestChecksTest, VerifyFileSignature) {
  const std::string bytes = "zip bytes \x01\x02\x03";
  const std::wstring file = Put("pkg.zip", bytes);
  const std::string good = SignBase64(bytes);
  std::string flipped = bytes;
  // Changes one bit of the fourth byte, enough to break the signature over the file.
  flipped[3] ^= 1;
  const PkeyPtr otherKey = NewRsaKey();
  struct Case {
    std::string name;
    std::wstring path;
    std::wstring signature;
    bool ok;
  };
  // Line breaks (CR LF or LF) inside the base64 text are accepted. A character outside the
  // alphabet, a signature from another key, a missing file or an empty signature all fail.
  const Case cases[] = {
      {"good", file, Wide(good), true},
      {"split over CR LF lines", file,
       Wide(good.substr(0, 64) + "\r\n" + good.substr(64, 64) + "\r\n" + good.substr(128)), true},
      {"split over LF lines", file, Wide(good.substr(0, 10) + "\n" + good.substr(10) + "\n"), true},
      {"flipped byte in the file", Put("flipped.zip", flipped), Wide(good), false},
      {"character outside the alphabet", file, Wide(good.substr(0, 20) + "-" + good.substr(20)),
       false},
      {"another key's signature", file, Wide(SignBase64(bytes, otherKey.get())), false},
      {"missing file", Wide(storage + "missing.zip"), Wide(good), false},
      {"empty signature", file, L"", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(VerifyFileSignature(c.path, c.signature), c.ok) << c.name;
  }
  log.Take();
  EXPECT_FALSE(VerifyFileSignature(file, Wide(SignBase64(bytes, otherKey.get()))));
  const std::wstring mismatch = log.Take();
  // Only the start of the failure line is fixed; the text after " - " is not checked.
  EXPECT_TRUE(mismatch.starts_with(L"RSA SHA256 verification failed on " + file + L" - "))
      << mismatch;
}

// A signed version-2 manifest for linux-x64 whose zip and two files lie in the storage folder,
// each carrying both digests.
class SignedPackageTest : public ManifestTest {
 protected:
  SignedPackageTest() {
    // The zip and both files are written with the exact bytes the manifest's digests and
    // signatures are computed from.
    Put("rt64.zip", zip);
    std::filesystem::create_directories(storage + "rt64.zip-cache/bin/sub");
    Put("rt64.zip-cache/bin/qorc", one);
    Put("rt64.zip-cache/bin/sub/lib.so", two);
  }

  // The manifest text with `rootAttributes` on its root and `signature` at its end.
  std::string Manifest(const std::string& rootAttributes, const std::string& signature) const {
    // The first file is listed as bin\qorc but stored at bin/qorc. The ValidateFiles failure line
    // below names bin/qorc, so the backslash is read as a separator.
    return "<qormanifest" + rootAttributes + R"(>
  <platformpackagemap><plat platstring="linux-x64" package="rt64"/></platformpackagemap>
  <packagelist>
    <package name="rt64" zippackage="rt64.zip" filehash=")" +
           Md5Hex(zip) + R"(" rsafilehash=")" + SignBase64(zip) + R"(">
      <file id="1" file="bin\qorc" filehash=")" +
           Md5Hex(one) + R"(" rsafilehash=")" + SignBase64(one) + R"("/>
      <file id="2" file="bin/sub/lib.so" filehash=")" +
           Md5Hex(two) + R"(" rsafilehash=")" + SignBase64(two) + R"("/>
    </package>
  </packagelist>
  )" + signature +
           "\n</qormanifest>\n";
  }

  // The expected text treats SignManifest as replacing the <signature/> placeholder with a
  // <signature>...</signature> element, which the finds in ValidateXmlSigned rely on.
  std::string Signed() const { return SignManifest(Manifest(R"( version="2")", "<signature/>")); }

  const std::string zip = "PK\x03\x04 any bytes";
  const std::string one = "program";
  // 70000 bytes, like ManyFilesTest's larger files, so this file takes more than one read to hash.
  const std::string two = std::string(70000, 'x');
};

TEST_F(SignedPackageTest, ValidateXmlUnversioned) {
  const std::string xml = Manifest("", "");
  struct Case {
    std::string name;
    std::string expected;
    bool ok;
  };
  // An unversioned manifest is checked against context.expectedManifestHash, the MD5 of the whole
  // text. Even one added space fails, and an empty digest logs <BLANK>.
  const Case cases[] = {
      {"digest from the link", Md5Hex(xml), true},
      {"other digest", Md5Hex(xml + " "), false},
      {"no digest in the link", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The manifest is reloaded for each case, so an earlier case's parse cannot carry over.
    ASSERT_EQ(LoadText(xml), 0);
    context.expectedManifestHash = Wide(c.expected);
    log.Take();
    EXPECT_EQ(manifest.ValidateXml(), c.ok);
    const std::wstring logged = log.Take();
    EXPECT_EQ(logged.ends_with(L"Runtime zip package : rt64.zip :: hash is invalid!\n"), !c.ok);
    EXPECT_EQ(logged.find(L"<BLANK>") != std::wstring::npos, c.expected.empty());
  }
  // The manifest text is read from rt.xml in the storage folder.
  EXPECT_EQ(manifest.manifestPathWide, Wide(storage + "rt.xml"));
}

TEST_F(SignedPackageTest, ValidateXmlSigned) {
  const std::string good = Signed();
  const size_t element = good.find("<signature>");
  std::string changedOutside = good;
  // Changes the third byte before "<signature>", which lies in the signed part of the text.
  changedOutside[element - 3] = 'X';
  std::string changedInside = good;
  // Swaps one base64 letter inside the element: A becomes B, and anything else becomes A, so the
  // byte always changes.
  changedInside[element + 20] = changedInside[element + 20] == 'A' ? 'B' : 'A';
  std::string noClose = good;
  noClose.replace(noClose.find("</signature>"), 12, "</signature >");
  std::string capital = Manifest(R"( version="2")", "<Signature/>");
  // Signs with lower-case tags and then renames them to capital S. The signature value stays
  // correct, so only the tag spelling makes this case fail.
  capital = With(SignManifest(With(capital, "<Signature/>", "<signature/>")), "<signature>",
                 "<Signature>");
  capital = With(capital, "</signature>", "</Signature>");
  struct Case {
    std::string name;
    std::string xml;
    bool ok;
  };
  const Case cases[] = {
      {"signed", good, true},
      {"a byte changed outside the element", changedOutside, false},
      {"the signature changed", changedInside, false},
      {"signature tags with a capital S", capital, false},
      {"no </signature>", noClose, false},
      {"versioned without signature", Manifest(R"( version="2")", ""), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(LoadText(c.xml), 0);
    log.Take();
    EXPECT_EQ(manifest.ValidateXml(), c.ok);
    const std::wstring logged = log.Take();
    const bool signatureLine = logged.ends_with(L"File " + Wide(storage + "rt.xml") +
                                                L" :: SHA256-RSA signature does not match!\n");
    // The mismatch line is expected only for failures where a signature was parsed. Failures with
    // no parsed signature must not log it.
    EXPECT_EQ(signatureLine, !c.ok && manifest.signature.has_value()) << logged;
  }
}

TEST_F(SignedPackageTest, ValidateXmlDecodesTheManifestInOnePiece) {
  // Each character starts one byte before offset 4096, so a read of 4096 bytes would split it.
  for (const std::string character : {"\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80"}) {
    SCOPED_TRACE(character.size());
    std::string xml = Manifest(R"( version="2")", "<!--@--><signature/>");
    const size_t at = xml.find('@');
    // Fills the dots up to offset 4095. With '@' at offset 300, for example, 3795 dots put the
    // character's first byte at 4095.
    xml.replace(at, 1, std::string(4095 - at, '.') + character);
    ASSERT_EQ(xml.find(character), 4095u);
    ASSERT_EQ(LoadText(SignManifest(xml)), 0);
    EXPECT_TRUE(manifest.ValidateXml());
  }
  // A leading UTF-8 byte order mark does not stop a signed manifest from validating.
  ASSERT_EQ(LoadText(SignManifest("\xEF\xBB\xBF" + Manifest(R"( version="2")", "<signature/>"))),
            0);
  EXPECT_TRUE(manifest.ValidateXml());
}

TEST_F(SignedPackageTest, ValidateZip) {
  const std::string unversioned = Manifest("", "");
  struct Case {
    std::string name;
    std::string xml;
    std::string zip;
    bool ok;
    std::wstring line;  // the last line logged on failure
  };
  const std::wstring md5Line = L"Runtime zip package : rt64.zip :: hash is invalid!\n";
  const std::wstring rsaLine =
      L"File " + Wide(storage + "rt64.zip") + L" :: signature does not match!\n";
  // Swaps the zip's signature after the manifest was signed. The MD5 still matches, so the failure
  // must come from the zip's own signature.
  const std::string otherZipSignature = With(Signed(), SignBase64(zip), SignBase64("other"));
  // An unversioned manifest, or a versioned one without a signature, needs only the MD5 (the "x"
  // signature is ignored). A signed manifest checks the MD5 first and then the signature. A
  // missing filehash fails the MD5 step even when signed.
  const Case cases[] = {
      {"unversioned", unversioned, zip, true, L""},
      {"unversioned, zip changed", unversioned, zip + "!", false, md5Line},
      {"signed", Signed(), zip, true, L""},
      {"signed, zip changed", Signed(), zip + "!", false, md5Line},
      {"signed, zip signature of other bytes", otherZipSignature, zip, false, rsaLine},
      {"signed without the zip's filehash", With(Signed(), "filehash=\"" + Md5Hex(zip) + "\"", ""),
       zip, false, md5Line},
      {"versioned without signature: MD5 only",
       With(Manifest(R"( version="2")", ""), SignBase64(zip), "x"), zip, true, L""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Put("rt64.zip", c.zip);
    ASSERT_EQ(LoadText(c.xml), 0);
    log.Take();
    EXPECT_EQ(manifest.ValidateZip(), c.ok);
    EXPECT_TRUE(log.Take().ends_with(c.line));
  }
}

TEST_F(SignedPackageTest, ValidateFiles) {
  const std::wstring cache = Wide(storage + "rt64.zip-cache/");
  struct Case {
    std::string name;
    std::string xml;
    bool ok;
    std::wstring line;  // the failure line; the first failing entry ends the check
  };
  const std::string noFiles = With(With(Manifest("", ""), "<file id=\"1\"", "<nofile id=\"1\""),
                                   "<file id=\"2\"", "<nofile id=\"2\"");
  // A versioned manifest without a signature fails with no line logged. A wrong first entry logs
  // the MD5 failure for unversioned manifests and the signature failure for signed ones.
  const Case cases[] = {
      {"unversioned", Manifest("", ""), true, L""},
      {"signed", Signed(), true, L""},
      {"no file entries", noFiles, false, L""},
      {"versioned without signature", Manifest(R"( version="2")", ""), false, L""},
      {"unversioned, first entry wrong", With(Manifest("", ""), Md5Hex(one), Md5Hex(two)), false,
       L"File " + cache + L"bin/qorc :: hash is invalid!\n"},
      {"signed, first entry wrong",
       SignManifest(
           With(Manifest(R"( version="2")", "<signature/>"), SignBase64(one), SignBase64(two))),
       false, L"File " + cache + L"bin/qorc :: signature does not match!\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // In the failing cases the second file is wrong too: a check that went on would log it.
    Put("rt64.zip-cache/bin/sub/lib.so", c.ok ? two : two + "!");
    ASSERT_EQ(LoadText(c.xml), 0);
    log.Take();
    EXPECT_EQ(manifest.ValidateFiles(), c.ok);
    const std::wstring logged = log.Take();
    if (!c.ok) {
      // The second file is wrong too, so its absence from the log shows the check stopped at the
      // first failure.
      EXPECT_EQ(logged.find(L"lib.so"), std::wstring::npos) << logged;
    }
    EXPECT_TRUE(logged.ends_with(c.line)) << logged;
  }
}

TEST_F(ManifestChecksTest, ChecksOfManyFailingFilesLogAHundredOfThemAndACount) {
  constexpr int kFiles = 250;
  // Every file is missing; one signature serves, since no file's digest can match it.
  const std::string signature = SignBase64("x");
  std::filesystem::create_directories(storage + "lots.zip-cache");
  struct Case {
    bool sign;
    int level;  // unsigned checks log their lines at verbose level only
  };
  for (const Case c : {Case{false, 10}, Case{true, 1}}) {
    SCOPED_TRACE(c.sign ? "signed" : "MD5");
    std::string xml = std::string("<qormanifest") + (c.sign ? R"( version="2")" : "") + R"(>
  <platformpackagemap><plat platstring="linux-x64" package="m"/></platformpackagemap>
  <packagelist><package name="m" zippackage="lots.zip" filehash="0">
)";
    for (int i = 0; i < kFiles; ++i) {
      xml += "<file file=\"f" + std::to_string(i) + "\" filehash=\"" + Md5Hex("x") +
             "\" rsafilehash=\"" + signature + "\"/>\n";
    }
    xml += "</package></packagelist>\n";
    ASSERT_EQ(LoadText(c.sign ? SignManifest(xml + "<signature/></qormanifest>\n")
                              : xml + "</qormanifest>\n"),
              0);
    EXPECT_FALSE(manifest.ValidateFiles());
    log.Take();
    // The level is raised for the signed pass and put back to 10 afterwards, so later tests see
    // the default level.
    g_LogWrite.level = c.level;
    int failed = 0;
    // CheckEveryFile goes on past failures: it returns one index per failing entry and calls the
    // callback for each one, 250 times here.
    EXPECT_EQ(manifest.CheckEveryFile([&](const ManifestFileEntry&) { ++failed; }).size(),
              static_cast<std::size_t>(kFiles));
    EXPECT_EQ(failed, kFiles);
    g_LogWrite.level = 10;
    const std::wstring lines = log.Take();
    // Only f0 to f99 get their own line. The other 150 failures are only counted in the closing
    // line.
    EXPECT_NE(lines.find(L"/f99 "), std::wstring::npos) << lines;
    EXPECT_EQ(lines.find(L"/f100 "), std::wstring::npos) << lines;
    EXPECT_TRUE(lines.ends_with(L"Lines about 150 more runtime files are not logged\n")) << lines;
  }
}

// A runtime of 40 files, enough to be hashed on several threads, each entry with both digests.
class ManyFilesTest : public ManifestTest {
 protected:
  static constexpr int kFiles = 40;

  ManyFilesTest() {
    Put("many.zip", "PK");
    std::filesystem::create_directories(storage + "many.zip-cache");
    for (int i = 0; i < kFiles; ++i) Put(Name(i), Bytes(i));
  }

  static std::string Name(int i) { return "many.zip-cache/f" + std::to_string(i); }
  // Every fifth file spans several reads.
  static std::string Bytes(int i) {
    // For example, file 5 is 70005 copies of 'f' and file 7 is "file 7".
    return i % 5 == 0 ? std::string(70000 + i, static_cast<char>('a' + i % 26))
                      : "file " + std::to_string(i);
  }

  std::string Manifest(bool sign) const {
    std::string xml = std::string("<qormanifest") + (sign ? R"( version="2")" : "") + R"(>
  <platformpackagemap><plat platstring="linux-x64" package="m"/></platformpackagemap>
  <packagelist><package name="m" zippackage="many.zip" filehash="0">
)";
    for (int i = 0; i < kFiles; ++i) {
      xml += "<file file=\"f" + std::to_string(i) + "\" filehash=\"" + Md5Hex(Bytes(i)) +
             "\" rsafilehash=\"" + SignBase64(Bytes(i)) + "\"/>\n";
    }
    xml += "</package></packagelist>\n";
    return sign ? SignManifest(xml + "<signature/></qormanifest>\n") : xml + "</qormanifest>\n";
  }
};

TEST_F(ManyFilesTest, ThreadsGiveTheSequentialResultsAndLines) {
  // File 17 is damaged in each case; file 30 is broken too whenever file 17 is.
  const std::string target = storage + Name(17);
  struct Case {
    std::string name;
    std::function<void()> damage;  // applied to file 17
  };
  const Case cases[] = {
      {"good", [] {}},
      {"missing", [&] { std::filesystem::remove(target); }},
      {"truncated", [&] { std::filesystem::resize_file(target, 3); }},
      {"wrong digest", [&] { WriteFile(target, "changed"); }},
      {"unreadable",
       [&] {
         std::filesystem::remove(target);
         // Leaves a named pipe where the file was, not a regular file.
         mkfifo(target.c_str(), 0600);
       }},
      {"a folder in place of the file",
       [&] {
         std::filesystem::remove(target);
         std::filesystem::create_directory(target);
       }},
  };
  for (const bool sign : {false, true}) {
    ASSERT_EQ(LoadText(Manifest(sign)), 0);
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name + (sign ? ", signed" : ", MD5"));
      // remove_all also clears the folder that the last case leaves in place of the file.
      std::filesystem::remove_all(target);
      Put(Name(17), Bytes(17));
      c.damage();
      const bool good = c.name == "good";
      // A later file is wrong as well: only the first failure may show.
      Put(Name(30), good ? Bytes(30) : "also wrong");
      log.Take();
      // One thread gives the sequential baseline. Runs on 2 and 16 threads must match both its
      // result and its exact log text.
      const bool sequential = manifest.ValidateFiles(1);
      const std::wstring lines = log.Take();
      EXPECT_EQ(sequential, good);
      if (!good) {
        EXPECT_TRUE(lines.ends_with(L"f17 :: " + std::wstring(sign ? L"signature does not match!\n"
                                                                   : L"hash is invalid!\n")))
            << lines;
        EXPECT_EQ(lines.find(L"f30"), std::wstring::npos);
      }
      for (const unsigned threads : {2u, 16u}) {
        EXPECT_EQ(manifest.ValidateFiles(threads), sequential) << threads;
        EXPECT_EQ(log.Take(), lines) << threads;
      }
    }
  }
}

TEST_F(ManyFilesTest, RepairAfterARepublishReadsEachFileOnce) {
  ASSERT_EQ(LoadText(Manifest(false)), 0);
  // The files from the fifth on are those of an older runtime under the same names.
  for (int i = 5; i < kFiles; ++i) Put(Name(i), "old " + std::to_string(i));
  const std::uint64_t before = FileHasher::FilesHashed();
  EXPECT_FALSE(manifest.ValidateFiles());
  std::vector<std::wstring> removedPaths;
  // The callback removes each failing file. The returned indices run in manifest order from 5 to
  // 39, so the last path recorded is f39.
  const std::vector<std::size_t> removed =
      manifest.CheckEveryFile([&](const ManifestFileEntry& entry) {
        removedPaths.push_back(manifest.FilePath(entry));
        std::filesystem::remove(platform::EncodeUtf8(manifest.FilePath(entry)));
      });
  ASSERT_EQ(removed.size(), static_cast<std::size_t>(kFiles - 5));
  EXPECT_EQ(removed.front(), 5u);
  EXPECT_EQ(removedPaths.back(), Wide(storage + Name(kFiles - 1)));
  for (const std::size_t i : removed) Put(Name(static_cast<int>(i)), Bytes(static_cast<int>(i)));
  // Only the 35 files put back are checked again.
  EXPECT_TRUE(manifest.ValidateFilesAt(removed));
  // Once for every file, once more for each file put back.
  EXPECT_EQ(FileHasher::FilesHashed() - before,
            static_cast<std::uint64_t>(kFiles) + removed.size());
}

}  // namespace
}  // namespace qortest
