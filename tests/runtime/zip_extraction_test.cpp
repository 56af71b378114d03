// Package extraction: well-formed zips from three writers, zips as other producers write them,
// re-deployment that keeps files, launcher re-extraction that replaces them, the operations'
// exit codes and messages, and hostile zips that must write nothing outside the destination.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "platform/last_error.h"
#include "runtime/launcher_package.h"
#include "runtime/package_extraction.h"
#include "runtime/zip_reader.h"
#include "tests/runtime/manifest_fixture.h"

namespace qortest {
namespace {

namespace fs = std::filesystem;

std::string Fixture(const std::string& name) {
  return QOR_SOURCE_DIR "/tests/fixtures/zip/" + name;
}

std::string Repeated(const std::string& text, int times) {
  std::string repeated;
  for (int i = 0; i < times; ++i) repeated += text;
  return repeated;
}

// Opens `zip` on a fresh reader and saves it below `destination`; the first failing code, and
// its cause in `cause` when given.
int Extract(const std::string& zip, const std::string& destination, bool keepExisting = false,
            std::string* cause = nullptr) {
  std::unique_ptr<ZipReader> reader = ZipReader::Create();
  if (keepExisting) reader->SetOverwriteCallback(ExtractSkipCallback, nullptr);
  int result = reader->OpenFile(zip);
  if (result == ZIP_OK) {
    reader->SetEntryCallback(ExtractProgressCallback, nullptr);
    result = reader->SaveAll(destination);
  }
  if (cause != nullptr) *cause = reader->FailureCause();
  return result;
}

// Every file below `folder` by its relative path, with its bytes.
std::map<std::string, std::string> FilesBelow(const std::string& folder) {
  std::map<std::string, std::string> files;
  if (!fs::exists(folder)) return files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file()) {
      files[fs::relative(entry.path(), folder).string()] = ReadFileBytes(entry.path().string());
    }
  }
  return files;
}

mode_t ModeOf(const std::string& path) {
  struct stat info {};
  return lstat(path.c_str(), &info) == 0 ? (info.st_mode & 07777) : 0;
}

// What python_streamed.zip holds.
std::map<std::string, std::string> StreamedFiles() {
  std::string text;
  for (int i = 0; i < 1000; ++i) text += "streamed\n";
  return {{"streamed.txt", text}, {"small.txt", "small\n"}};
}

class ZipExtractionTest : public ManifestTest {
 protected:
  std::string dest = sandbox.work + "/out/";
};

TEST_F(ZipExtractionTest, EveryWriterGivesTheSameTreeWithNamesAndModes) {
  for (const char* zip : {"infozip.zip", "bsdtar.zip", "zstd.zip"}) {
    SCOPED_TRACE(zip);
    fs::remove_all(dest);
    ASSERT_EQ(Extract(Fixture(zip), dest), 0);
    EXPECT_EQ(ReadFileBytes(dest + "pkg/bin/run.sh"), "#!/bin/sh\necho run\n");
    EXPECT_EQ(ModeOf(dest + "pkg/bin/run.sh"), 0755u);
    EXPECT_EQ(ModeOf(dest + "pkg/lib/data.txt"), 0644u);
    EXPECT_EQ(ReadFileBytes(dest + "pkg/lib/data.txt").size(), 1000u);
    EXPECT_EQ(ReadFileBytes(dest + "pkg/gr\xc3\xbc\xc3\x9f"
                                   "e.txt"),
              "hello\n");
    EXPECT_TRUE(fs::is_directory(dest + "pkg/empty"));
    EXPECT_EQ(ModeOf(dest + "pkg/empty"), 0755u);
    // The entry's own time, not the time of extraction.
    EXPECT_LT(fs::last_write_time(dest + "pkg/bin/run.sh").time_since_epoch(),
              fs::file_time_type::clock::now().time_since_epoch() - std::chrono::hours(24));
  }
}

// What each producer's zip gives on both roads (runtime packages keep files that exist, launcher
// packages replace them): every file byte for byte, or a refusal whose cause names the entry.
TEST_F(ZipExtractionTest, ZipsOfOtherProducersDeployOrSayWhy) {
  using Files = std::map<std::string, std::string>;
  const std::string encrypted = " is encrypted; encrypted entries are not extracted";
  struct Case {
    const char* zip;
    int result;
    Files files;        // the destination's files afterwards
    std::string cause;  // the failure's cause
  };
  const Case cases[] = {
      {"python_lzma.zip", ZIP_OK, {{"empty.txt", ""}, {"after.txt", "after\n"}}, ""},
      {"python_streamed.zip", ZIP_OK, StreamedFiles(), ""},
      {"infozip_zip64_prefix.zip", ZIP_OK, {{"a.txt", "zip64 behind a script\n"}}, ""},
      {"duplicates.zip", ZIP_OK, {{"dup.txt", "last copy\n"}, {"a/b", "last\n"}}, ""},
      {"cp437.zip",
       ZIP_OK,
       {{"filename_with_\u00e6o\u00e5.txt", "cp437\n"},
        {"filename_with_\u00e5o\u00e6.txt", "other\n"}},
       ""},
      {"infozip_encrypted.zip", ZIP_PASSWORD_ERROR, {}, "Zip entry secret.txt" + encrypted},
      {"7zip_aes.zip", ZIP_PASSWORD_ERROR, {}, "Zip entry secret.txt" + encrypted},
      {"7zip_deflate64.zip",
       ZIP_SUPPORT_ERROR,
       {},
       "Zip entry big.txt not extracted: Unsupported ZIP compression method (9: deflation-64-bit)"},
      {"unknown_method.zip",
       ZIP_SUPPORT_ERROR,
       {{"first.txt", "first\n"}},
       "Zip entry odd.bin not extracted: Unsupported ZIP compression method (80: ?\?)"},
      {"mismatch.zip",
       ZIP_FORMAT_ERROR,
       {{"first.txt", "first\n"}},
       "Zip entry readme.txt refused: its local header names readme.txX"},
      {"shared_header.zip",
       ZIP_FORMAT_ERROR,
       {},
       "Zip entries one.txt and two.txt share one local header"},
  };
  for (const Case& c : cases) {
    for (const bool keepExisting : {false, true}) {
      SCOPED_TRACE(std::string(c.zip) + (keepExisting ? ", keeping files" : ", replacing files"));
      fs::remove_all(dest);
      std::string cause;
      EXPECT_EQ(Extract(Fixture(c.zip), dest, keepExisting, &cause), c.result);
      EXPECT_EQ(cause, c.cause);
      EXPECT_EQ(FilesBelow(dest), c.files);
      if (c.result != ZIP_OK || !keepExisting) continue;
      // The repair of a file that failed its check: removed, then extracted again.
      fs::remove(dest + c.files.rbegin()->first);
      EXPECT_EQ(Extract(Fixture(c.zip), dest, true), ZIP_OK);
      EXPECT_EQ(FilesBelow(dest), c.files);
    }
  }
}

// The zip's end record with its entry count raised by one: a count that is wrong alone.
std::string MiscountedCopy(const std::string& zip) {
  std::string bytes = ReadFileBytes(zip);
  const size_t end = bytes.rfind(std::string("PK\x05\x06", 4));
  for (const size_t at : {end + 8, end + 10}) ++bytes[at];
  return bytes;
}

// The zip cut off where its first central record begins, as an interrupted copy leaves it.
std::string CutBeforeDirectory(const std::string& zip) {
  std::string bytes = ReadFileBytes(zip);
  return bytes.substr(0, bytes.find(std::string("PK\x01\x02", 4)));
}

// Only what the directory lists is written, each entry from the local header it names and no
// further than its declared size; a zip without an end record is read by its local headers,
// bounded by its size; names are read as the common tools read them.
TEST_F(ZipExtractionTest, TheDirectoryAloneSaysWhatIsWritten) {
  using Files = std::map<std::string, std::string>;
  struct Case {
    const char* fixture;
    std::string (*shape)(const std::string& zip);  // the fixture as the row uses it, or null
    int result;
    Files files;
    std::string cause;
  };
  const Files listed = {{"a.txt", "listed\n"}};
  const Files first = {{"first.txt", "first\n"}};
  const std::string deep = [] {
    std::string name;
    for (int i = 0; i < 2100; ++i) name += "a/";
    return name + "x";
  }();
  const Case cases[] = {
      // Entries no directory lists.
      {"unlisted_disk1.zip",
       nullptr,
       ZIP_FORMAT_ERROR,
       {},
       "The zip's directory cannot be read: its end record (at byte 144) names disk 1; zips "
       "split over several disks are not read"},
      {"unlisted_count.zip", nullptr, ZIP_OK, listed, ""},
      {"unlisted_prefix.zip",
       nullptr,
       ZIP_FORMAT_ERROR,
       {},
       "The zip's directory cannot be read: its end record (at byte 222) names disk 1; zips "
       "split over several disks are not read"},
      {"wrapped.zip", nullptr, ZIP_OK, listed, ""},
      // The last end record is the one read, whatever its comment; none stands in for it.
      {"comment_past_end.zip", nullptr, ZIP_OK, listed, ""},
      {"end_record_in_comment.zip", nullptr, ZIP_OK, listed, ""},
      {"end_record_far.zip", nullptr, ZIP_OK, listed, ""},
      // With a wrong count, every protection still holds.
      {"mismatch.zip", MiscountedCopy, ZIP_FORMAT_ERROR, first,
       "Zip entry readme.txt refused: its local header names readme.txX"},
      {"shared_header.zip",
       MiscountedCopy,
       ZIP_FORMAT_ERROR,
       {},
       "Zip entries one.txt and two.txt share one local header"},
      {"cp437.zip",
       MiscountedCopy,
       ZIP_OK,
       {{"filename_with_\u00e6o\u00e5.txt", "cp437\n"},
        {"filename_with_\u00e5o\u00e6.txt", "other\n"}},
       ""},
      {"python_lzma.zip",
       MiscountedCopy,
       ZIP_OK,
       {{"empty.txt", ""}, {"after.txt", "after\n"}},
       ""},
      // Cut off before its directory: the local headers, up to the last whole entry.
      {"python_streamed.zip", CutBeforeDirectory, ZIP_OK, StreamedFiles(), ""},
      // Overlapping entries.
      {"overlap.zip",
       nullptr,
       ZIP_FORMAT_ERROR,
       {},
       "Zip entry a.txt refused: its data, 44 bytes from byte 35, runs into the next entry at "
       "byte 35"},
      {"overlap_directory.zip", nullptr, ZIP_FORMAT_ERROR, first,
       "Zip entry a.txt refused: its data, 100 bytes from byte 80, runs into the directory at "
       "byte 82"},
      // Declared sizes bound what is written.
      {"streamed_oversize.zip",
       nullptr,
       ZIP_FORMAT_ERROR,
       {},
       "Zip entry big.bin not extracted: its data is longer than the 1000 bytes its directory "
       "declares"},
      {"road_bzip2.zip",
       nullptr,
       ZIP_FORMAT_ERROR,
       {},
       "Zip entry zeros.bin not extracted: the zip, read without a directory, decodes to more "
       "than 2048 times its size"},
      // ... and from below: the directory's sizes say where the data ends and what it decodes to,
      // its CRC is checked; a data descriptor, with or without its signature, changes nothing.
      {"short_data.zip", nullptr, ZIP_FORMAT_ERROR, first,
       "Zip entry short.txt not extracted: its data decodes to 6 bytes, not the 10 its directory "
       "declares"},
      {"short_stored.zip", nullptr, ZIP_FORMAT_ERROR, first,
       "Zip entry short.txt not extracted: its data decodes to 6 bytes, not the 10 its directory "
       "declares"},
      {"crc_directory.zip", nullptr, ZIP_CRC_ERROR, first,
       "Zip entry bad.txt not extracted: ZIP bad CRC: 0xd06d6ef4 should be 0x12345678"},
      {"sizes_zero_local.zip",
       nullptr,
       ZIP_OK,
       {{"first.txt", "first\n"},
        {"big.txt", Repeated("twenty-four thousand bytes\n", 888) + std::string(24, '!')}},
       ""},
      {"fake_descriptor.zip",
       nullptr,
       ZIP_OK,
       {{"first.txt", "first\n"},
        {"fake.txt", ReadFileBytes(Fixture("fake_descriptor.zip")).substr(83, 53)}},
       ""},
      {"descriptor_wrong.zip",
       nullptr,
       ZIP_OK,
       {{"first.txt", "first\n"}, {"told.txt", Repeated("told wrong\n", 50)}},
       ""},
      {"go_no_datadesc_sig.zip", nullptr, ZIP_OK, {{"foo.txt", "foo\n"}, {"bar.txt", "bar\n"}}, ""},
      // A decoder is never asked for a dictionary past both the bound and the entry's size.
      {"lzma_dictionary_road.zip", nullptr, ZIP_FORMAT_ERROR, first,
       "Zip entry dictionary.txt not extracted: its LZMA dictionary of 2147483648 bytes is more "
       "than both the 268435456 bytes a decoder may allocate and the 6 bytes its local header "
       "declares"},
      {"lzma_dictionary.zip", nullptr, ZIP_FORMAT_ERROR, first,
       "Zip entry dictionary.txt not extracted: its LZMA dictionary of 2147483648 bytes is more "
       "than both the 268435456 bytes a decoder may allocate and the 6 bytes its directory "
       "declares"},
      {"xz_dictionary.zip", nullptr, ZIP_FORMAT_ERROR, first,
       "Zip entry dictionary.txt not extracted: its XZ dictionary of 4294967295 bytes is more "
       "than both the 268435456 bytes a decoder may allocate and the 6 bytes its directory "
       "declares"},
      // Names: unflagged UTF-8 from any host; the Unicode Path field when its CRC matches.
      {"jar_utf8.zip", nullptr, ZIP_OK, {{"\u00fcn\u00efc\u00f6d\u00e9.txt", "jar\n"}}, ""},
      {"unicode_path.zip",
       nullptr,
       ZIP_OK,
       {{"caf\u00e9.txt", "cafe\n"}, {"na\u2229ve.txt", "naive\n"}},
       ""},
      // Names and headers that are malformed, or that the directory and the local header
      // disagree on; the zip64 end record is the one its locator names.
      {"bad_utf8_name.zip", nullptr, ZIP_FORMAT_ERROR, first,
       "Zip entry bad\uFFFD\uFFFD.txt refused: its name is marked as UTF-8 but is not well-formed "
       "UTF-8"},
      {"overlong_utf8_name.zip", nullptr, ZIP_FORMAT_ERROR, first,
       "Zip entry over\uFFFD\uFFFDlong.txt refused: its name is marked as UTF-8 but is not "
       "well-formed UTF-8"},
      {"local_slash.zip", nullptr, ZIP_FORMAT_ERROR, first,
       "Zip entry a.txt refused: its local header names a.txt/"},
      {"local_backslash.zip", nullptr, ZIP_FORMAT_ERROR, first,
       "Zip entry a.txt refused: its local header names a.txt/"},
      {"method_directory_only.zip", nullptr, ZIP_FORMAT_ERROR, first,
       "Zip entry method.txt refused: its local header names compression method 8, its "
       "directory 77"},
      {"extra_overrun_local.zip", nullptr, ZIP_FORMAT_ERROR, first,
       "Zip entry extra.txt refused: its local header has an extra field 0xcafe that runs past "
       "its extra data"},
      {"extra_overrun_directory.zip",
       nullptr,
       ZIP_FORMAT_ERROR,
       {},
       "The zip's directory cannot be read: its record 2 (at byte 145) has an extra field 0xcafe "
       "that runs past its extra data"},
      {"local_encrypted.zip", nullptr, ZIP_PASSWORD_ERROR, first,
       "Zip entry secret.txt is encrypted; encrypted entries are not extracted"},
      {"two_zip64_end_records.zip", nullptr, ZIP_OK, listed, ""},
      // Names the system cannot hold.
      {"long_name.zip", nullptr, ZIP_FORMAT_ERROR, first,
       "Zip entry " + std::string(300, 'n') +
           " refused: a name in its path is longer than 255 bytes, the system's limit"},
      {"nul_name.zip", nullptr, ZIP_FORMAT_ERROR, first,
       std::string("Zip entry nul") + '\0' + "name.txt refused: its name holds a NUL byte"},
      // Last: on a reader without the limit its folders are too deep to walk.
      {"deep_name.zip", nullptr, ZIP_FORMAT_ERROR, first,
       "Zip entry " + deep +
           " refused: its path would be longer than 4095 bytes, the "
           "system's limit"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fixture);
    fs::remove_all(dest);
    std::string zip = Fixture(c.fixture);
    if (c.shape != nullptr) {
      zip = sandbox.work + "/shaped.zip";
      WriteFile(zip, c.shape(Fixture(c.fixture)));
    }
    std::string cause;
    EXPECT_EQ(Extract(zip, dest, false, &cause), c.result);
    EXPECT_EQ(cause, c.cause);
    EXPECT_EQ(FilesBelow(dest), c.files);
  }
}

TEST_F(ZipExtractionTest, RedeploymentKeepsFilesAndRestoresOnlyMissingOnes) {
  ASSERT_EQ(Extract(Fixture("infozip.zip"), dest, true), 0);
  log.Take();
  ASSERT_EQ(Extract(Fixture("infozip.zip"), dest, true), 0);
  const std::wstring logged = log.Take();
  EXPECT_NE(logged.find(L"Extracting: pkg/bin/run.sh\n"), std::wstring::npos);
  EXPECT_NE(logged.find(Wide("(skipping file) " + dest + "pkg/bin/run.sh\n")), std::wstring::npos);
  EXPECT_NE(logged.find(Wide("(skipping file) " + dest +
                             "pkg/gr\xc3\xbc\xc3\x9f"
                             "e.txt\n")),
            std::wstring::npos);

  fs::remove(dest + "pkg/lib/data.txt");
  std::ofstream(dest + "pkg/bin/run.sh", std::ios::trunc) << "changed";
  ASSERT_EQ(Extract(Fixture("infozip.zip"), dest, true), 0);
  EXPECT_EQ(ReadFileBytes(dest + "pkg/lib/data.txt").size(), 1000u);
  EXPECT_EQ(ReadFileBytes(dest + "pkg/bin/run.sh"), "changed");
}

TEST_F(ZipExtractionTest, LauncherReextractionReplacesFilesAndLinks) {
  ASSERT_EQ(Extract(Fixture("bsdtar.zip"), dest), 0);
  std::ofstream(dest + "pkg/bin/run.sh", std::ios::trunc) << "changed";
  // A hard link elsewhere must keep its content: the file is replaced, not written through.
  fs::create_hard_link(dest + "pkg/bin/run.sh", sandbox.work + "/hardlink");
  fs::remove(dest + "pkg/lib/data.txt");
  std::ofstream(sandbox.work + "/victim") << "victim";
  fs::create_symlink(sandbox.work + "/victim", dest + "pkg/lib/data.txt");
  ASSERT_EQ(Extract(Fixture("bsdtar.zip"), dest), 0);
  EXPECT_EQ(ReadFileBytes(dest + "pkg/bin/run.sh"), "#!/bin/sh\necho run\n");
  EXPECT_EQ(ReadFileBytes(sandbox.work + "/hardlink"), "changed");
  EXPECT_FALSE(fs::is_symlink(dest + "pkg/lib/data.txt"));
  EXPECT_EQ(ReadFileBytes(sandbox.work + "/victim"), "victim");
}

TEST_F(ZipExtractionTest, FolderReplacedByALinkIsNeverFollowed) {
  const std::string outside = sandbox.work + "/outside";
  fs::create_directories(outside);
  fs::create_directories(dest + "pkg");
  fs::create_directory_symlink(outside, dest + "pkg/lib");
  std::string cause;
  EXPECT_EQ(Extract(Fixture("infozip.zip"), dest, false, &cause), ZIP_WRITE_ERROR);
  EXPECT_EQ(cause, "Zip entry pkg/lib/ not written: The file exists.");
  EXPECT_TRUE(fs::is_empty(outside));
  EXPECT_TRUE(fs::is_symlink(dest + "pkg/lib"));
}

TEST_F(ZipExtractionTest, OpenFailures) {
  struct Case {
    std::string zip;
    int result;
    int lastError;  // -1: not examined
  };
  const Case cases[] = {
      {sandbox.work + "/missing.zip", ZIP_OPEN_ERROR, 2},
      {sandbox.work, ZIP_OPEN_ERROR, 5},
      {Fixture("garbage.zip"), ZIP_FORMAT_ERROR, -1},
      {Fixture("empty.zip"), ZIP_END_OF_LIST, -1},
  };
  for (const Case& c : cases) {
    platform::SetLastError(0);
    EXPECT_EQ(Extract(c.zip, dest), c.result) << c.zip;
    if (c.lastError >= 0) {
      EXPECT_EQ(platform::LastError(), c.lastError) << c.zip;
    }
  }
}

TEST_F(ZipExtractionTest, HostileZipsWriteNothingOutsideAndKeepEarlierFiles) {
  struct Case {
    const char* zip;
    int result;
    const char* refused;  // logged name of a refused entry, or nullptr
  };
  const Case cases[] = {
      {"dotdot.zip", ZIP_FORMAT_ERROR, "../x"},
      {"dotdot_inner.zip", ZIP_FORMAT_ERROR, "a/../../x"},
      {"dotdot_backslash.zip", ZIP_FORMAT_ERROR, "../x"},  // libarchive turns "\\" into "/"
      {"absolute.zip", ZIP_FORMAT_ERROR, "/tmp/qor-abs-x"},
      {"drive.zip", ZIP_FORMAT_ERROR, "C:/x"},
      {"link.zip", ZIP_FORMAT_ERROR, "link"},
      {"device.zip", ZIP_FORMAT_ERROR, "dev"},
      {"forged_line.zip", ZIP_FORMAT_ERROR, "../\\x0A[00000001::Today] Complete"},
      {"oversize.zip", ZIP_FORMAT_ERROR, nullptr},
      {"badcrc.zip", ZIP_CRC_ERROR, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.zip);
    fs::remove_all(sandbox.work);
    fs::create_directories(sandbox.work);
    const std::string nested = sandbox.work + "/a/b/";
    log.Take();
    EXPECT_EQ(Extract(Fixture(c.zip), nested), c.result);
    const std::wstring logged = log.Take();
    if (c.refused != nullptr) {
      EXPECT_NE(logged.find(Wide(std::string("Refused zip entry: ") + c.refused + "\n")),
                std::wstring::npos);
    }
    // The entry before the bad one stays; nothing else exists anywhere in the work folder.
    EXPECT_EQ(ReadFileBytes(nested + "first.txt"), "first\n");
    std::vector<std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(sandbox.work)) {
      found.push_back(entry.path().string().substr(sandbox.work.size()));
    }
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (std::vector<std::string>{"/a", "/a/b", "/a/b/first.txt"}));
    EXPECT_FALSE(fs::exists("/tmp/qor-abs-x"));
  }
}

constexpr char kRuntimeManifest[] = R"(<qormanifest>
  <platformpackagemap><plat platstring="linux-x64" package="rt64"/></platformpackagemap>
  <packagelist><package name="rt64" zippackage="rt64.zip" filehash="00"/></packagelist>
</qormanifest>)";

class PackageOperationsTest : public ZipExtractionTest {
 protected:
  void LoadRuntime() {
    ASSERT_EQ(GetRuntimeManifest().Load(Put("rt.xml", kRuntimeManifest)), 0);
    ASSERT_TRUE(GetRuntimeManifest().IsLoaded());
  }
  void PutZip(const char* fixture, const std::string& name) {
    fs::copy_file(Fixture(fixture), storage + name, fs::copy_options::overwrite_existing);
  }
  std::string CacheFolder() { return WideToUtf8(GetRuntimeManifest().GetCacheFolder()); }
};

TEST_F(PackageOperationsTest, DeployAndSecureExtractReportTheirResults) {
  LoadRuntime();
  PutZip("infozip.zip", "rt64.zip");
  DeployRuntimePackage(context);
  EXPECT_NE(log.Take().find(L"Package deployed successfully: "), std::wstring::npos);
  EXPECT_EQ(ModeOf(CacheFolder() + "pkg/bin/run.sh"), 0755u);

  CWString message;
  EXPECT_EQ(SecureExtract(context, message), 0);
  EXPECT_TRUE(message.empty());

  PutZip("empty.zip", "rt64.zip");
  DeployRuntimePackage(context);
  EXPECT_NE(log.Take().find(L"Package deployed with error (-100): "), std::wstring::npos);
  EXPECT_EQ(SecureExtract(context, message), ZIP_END_OF_LIST);
  EXPECT_EQ(message.substr(0, 35), L"Package deployed with error (-100, ");

  // A refusal says why, in the log, on standard error and in the secure extraction's message.
  PutZip("7zip_deflate64.zip", "rt64.zip");
  const std::wstring why =
      L"Zip entry big.txt not extracted: Unsupported ZIP compression method (9: "
      L"deflation-64-bit)\n";
  testing::internal::CaptureStderr();
  DeployRuntimePackage(context);
  EXPECT_EQ(Wide(testing::internal::GetCapturedStderr()),
            L"\nPackage deployed with error (-109): " + GetRuntimeManifest().GetZipPath() + L"\n" +
                why + L"\n");
  EXPECT_NE(log.Take().find(L"Package deployed with error (-109): " +
                            GetRuntimeManifest().GetZipPath() + L"\n" + why),
            std::wstring::npos);
  EXPECT_EQ(SecureExtract(context, message), ZIP_SUPPORT_ERROR);
  EXPECT_TRUE(message.ends_with(why));

  // A NUL in a name is shown escaped, the rest of the line after it.
  PutZip("nul_name.zip", "rt64.zip");
  EXPECT_EQ(SecureExtract(context, message), ZIP_FORMAT_ERROR);
  EXPECT_TRUE(
      message.ends_with(L"\nZip entry nul\\x00name.txt refused: its name holds a NUL byte\n"))
      << WideToUtf8(message);

  fs::remove(storage + "rt64.zip");
  EXPECT_EQ(SecureExtract(context, message), ZIP_OPEN_ERROR);
  EXPECT_EQ(message, L"Package unable to be deployed with error (-111, 2): " +
                         GetRuntimeManifest().GetZipPath() + L"\n");
}

TEST_F(PackageOperationsTest, MissingRuntimeZipEndsTheRunWith2) {
  LoadRuntime();
  EXPECT_EXIT(DeployRuntimePackage(context), testing::ExitedWithCode(2), "Could not open ");
}

TEST_F(PackageOperationsTest, LauncherPackageFailuresEndTheRunWith2) {
  VersionNumber version;
  version.Parse(L"12.5.0.1");
  context.requiredLauncherVersion = version;
  const std::string zip = WideToUtf8(context.GetStorageFolder() + GetLauncherPackageName(context));
  EXPECT_EXIT(UnzipLauncherPackage(context), testing::ExitedWithCode(2), "Could not open ");
  fs::copy_file(Fixture("empty.zip"), zip);
  EXPECT_EXIT(UnzipLauncherPackage(context), testing::ExitedWithCode(2), "Could not open ");
  fs::copy_file(Fixture("infozip_encrypted.zip"), zip, fs::copy_options::overwrite_existing);
  EXPECT_EXIT(UnzipLauncherPackage(context), testing::ExitedWithCode(2),
              "Could not open .*\nZip entry secret.txt is encrypted");
  fs::copy_file(Fixture("infozip.zip"), zip, fs::copy_options::overwrite_existing);
  UnzipLauncherPackage(context);
  EXPECT_EQ(ReadFileBytes(WideToUtf8(GetLauncherCacheFolder(context)) + "/pkg/lib/data.txt").size(),
            1000u);
}

TEST_F(ZipExtractionTest, ListingNamesFilesAsExtractionWouldWriteThem) {
  std::vector<std::string> names;
  ASSERT_EQ(ListZipFileEntries(Fixture("infozip.zip"), names), ZIP_OK);
  EXPECT_EQ(names, (std::vector<std::string>{"pkg/gr\xc3\xbc\xc3\x9f"
                                             "e.txt",
                                             "pkg/lib/data.txt", "pkg/bin/run.sh"}));
  EXPECT_EQ(ListZipFileEntries(Fixture("dotdot.zip"), names), ZIP_FORMAT_ERROR);
  EXPECT_EQ(ListZipFileEntries(Fixture("absolute.zip"), names), ZIP_FORMAT_ERROR);
  EXPECT_EQ(ListZipFileEntries(Fixture("garbage.zip"), names), ZIP_FORMAT_ERROR);
  EXPECT_EQ(ListZipFileEntries(Fixture("missing.zip"), names), ZIP_OPEN_ERROR);
}

}  // namespace
}  // namespace qortest
