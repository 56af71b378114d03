// Faults that spoil a dashboard launch (a kill while a reply holds, a cut or reset body, a 500,
// a flipped byte) and the next run against a healthy server: each faulted run ends with its
// code and says why on standard error, leaves no file a later run would wrongly trust, and the
// next run repairs the cache and starts the client, fetching only what was missing.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "tests/support/fixture_server.h"
#include "tests/support/probe_record.h"
#include "tests/support/runtime_fixture.h"
#include "tests/support/sandbox.h"
#include "tests/support/served_runtime.h"
#include "tests/support/test_signing.h"

namespace qortest {
namespace {

namespace fs = std::filesystem;

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// Bytes no compressor shrinks, the same on every run.
std::string Incompressible(size_t size) {
  std::mt19937 random(20261213);
  std::string bytes(size, '\0');
  for (char& byte : bytes) byte = static_cast<char>(random() & 0xFF);
  return bytes;
}

// A 4 MB runtime: the fake client, a 3 MB incompressible file, a file in a subfolder, and an
// executable entry the manifest does not list.
RuntimeSpec FaultRuntime(ManifestFormat format) {
  RuntimeSpec spec;
  spec.format = format;
  spec.files.push_back({"data/big.bin", Incompressible(3 << 20), 0644});
  spec.unlisted = {{"tools/unlisted", "#!/bin/sh\nexit 0\n", 0755}};
  return spec;
}

class FaultRepairE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server_.Ready());
    fs::create_directories(Outside());
    WriteFile(Outside() + "victim", "victim");
  }

  std::string Storage() const { return sandbox_.home + "/.qorc-webcache/"; }
  std::string Cache() const { return Storage() + "rt.zip-cache/"; }
  std::string Record() const { return sandbox_.tmp + "/qorc-record"; }
  std::string Outside() const { return sandbox_.root + "/outside/"; }

  // Serves the runtime, the route for `faulted` ("rt.xml" or "rt.zip") replying `fault`.
  void Serve(const BuiltRuntime& built, const std::string& faulted = "",
             const std::string& fault = "") {
    std::string routes = RuntimeRoutes(sandbox_, built);
    if (!faulted.empty()) {
      routes = RuntimeRoutes(sandbox_, built, "/qor/packages/", faulted != "rt.xml",
                             faulted != "rt.zip") +
               ", \"/qor/packages/" + faulted + "\": {\"default\": " + fault + "}";
    }
    ASSERT_TRUE(server_.Reset());
    ASSERT_TRUE(server_.Load("{" + routes + "}"));
  }

  // Every file at an entry's name in the cache folder holds that entry's bytes and the mode
  // extraction gives it; nothing else below the sandbox's outside folder changed.
  void ExpectNothingWronglyTrusted(const RuntimeSpec& spec, const std::string& when) {
    SCOPED_TRACE(when);
    std::vector<RuntimeFile> entries = spec.files;
    entries.insert(entries.end(), spec.unlisted.begin(), spec.unlisted.end());
    for (const RuntimeFile& entry : entries) {
      const std::string path = Cache() + entry.path;
      if (!fs::exists(fs::symlink_status(path))) continue;
      EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(path))) << entry.path;
      EXPECT_TRUE(ReadFileBytes(path) == entry.bytes) << entry.path << " differs";
      struct stat info {};
      ASSERT_EQ(stat(path.c_str(), &info), 0);
      EXPECT_EQ(info.st_mode & 0777, (entry.mode & 0111) != 0 ? 0755u : 0644u) << entry.path;
    }
    EXPECT_EQ(ReadFileBytes(Outside() + "victim"), "victim");
    EXPECT_EQ(std::distance(fs::directory_iterator(Outside()), fs::directory_iterator()), 1);
  }

  // The healthy run that follows: the client starts with the link's arguments, every entry is
  // on disk, no error body is left, and only `fetched` were downloaded.
  void ExpectHealthyRunRepairs(const RuntimeSpec& spec, const BuiltRuntime& built,
                               const std::string& program,
                               const std::vector<std::string>& fetched) {
    Serve(built);
    fs::remove(Record());
    const RunResult result =
        RunProgram(sandbox_, program, {Link(built)}, {{"QORC_FAKE_RECORD", Record()}});
    EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
    EXPECT_EQ(ParseQorcRecord(AwaitFile(Record())).args, kClientArgs);
    ExpectNothingWronglyTrusted(spec, "after the healthy run");
    for (const RuntimeFile& entry : spec.files) {
      EXPECT_TRUE(fs::exists(Cache() + entry.path)) << entry.path;
    }
    for (const auto& file : fs::recursive_directory_iterator(Storage())) {
      EXPECT_FALSE(file.path().string().ends_with(".downloaderror")) << file.path();
    }
    std::vector<std::string> paths;
    for (const RecordedRequest& request : server_.Requests()) paths.push_back(request.path);
    EXPECT_EQ(paths, fetched);
  }

  std::string Link(const BuiltRuntime& built) const {
    return RuntimeLink(server_.HttpPort(), built.manifestMd5);
  }

  Sandbox sandbox_;
  FixtureServer server_;
};

const std::vector<std::string> kBoth = {"/qor/packages/rt.xml", "/qor/packages/rt.zip"};
const std::vector<std::string> kZipOnly = {"/qor/packages/rt.zip"};

// Replies that stop short: held open (the launcher is then killed), cut, reset, failed.
TEST_F(FaultRepairE2E, SpoiledDownloadsEndWithTheirCodeAndTheNextRunRepairs) {
  const RuntimeSpec spec = FaultRuntime(ManifestFormat::Unversioned);
  const BuiltRuntime built = BuildRuntime(spec);
  const std::string half = std::to_string(built.zip.size() / 2);
  const std::string manifestHalf = std::to_string(built.manifest.size() / 2);
  const std::string html = R"({"status": 500, "headers": [["Content-Type", "text/html"]],
                              "body": "<html><body>Internal Server Error</body></html>"})";
  const struct {
    const char* name;
    std::string faulted;
    std::string fault;
    int exitCode;      // -1: killed while the reply holds
    std::string said;  // on standard error
    std::vector<std::string> fetchedAfter;
  } rows[] = {
      {"manifest held at half", "rt.xml",
       "{\"body_file\": \"" + sandbox_.root + "/served/rt.xml\", \"hold\": " + manifestHalf + "}",
       -1, "", kBoth},
      {"zip held after a byte", "rt.zip",
       "{\"body_file\": \"" + sandbox_.root + "/served/rt.zip\", \"hold\": 1}", -1, "", kZipOnly},
      {"zip held at half", "rt.zip",
       "{\"body_file\": \"" + sandbox_.root + "/served/rt.zip\", \"hold\": " + half + "}", -1, "",
       kZipOnly},
      {"manifest cut short", "rt.xml",
       "{\"body_file\": \"" + sandbox_.root + "/served/rt.xml\", \"content_length\": " +
           std::to_string(built.manifest.size() * 2) + "}",
       2, "Fail to download XML file!", kBoth},
      {"zip cut short", "rt.zip",
       "{\"body_file\": \"" + sandbox_.root +
           "/served/rt.zip\", \"content_length\": " + std::to_string(built.zip.size() * 2) + "}",
       2, "Fail to download a valid ZIP", kZipOnly},
      {"manifest reset at half", "rt.xml",
       "{\"body_file\": \"" + sandbox_.root + "/served/rt.xml\", \"reset\": " + manifestHalf + "}",
       2, "Fail to download XML file!", kBoth},
      {"zip reset at half", "rt.zip",
       "{\"body_file\": \"" + sandbox_.root + "/served/rt.zip\", \"reset\": " + half + "}", 2,
       "Fail to download a valid ZIP", kZipOnly},
      {"manifest reset before the status line", "rt.xml", R"({"reset": -1})", 2,
       "Fail to download XML file!", kBoth},
      {"zip reset before the status line", "rt.zip", R"({"reset": -1})", 2,
       "Fail to download a valid ZIP", kZipOnly},
      {"manifest 500", "rt.xml", html, 2,
       "Error code: 22\nThe transfer ended with HTTP status 500.\n", kBoth},
      {"zip 500", "rt.zip", html, 2, "Fail to download a valid ZIP", kZipOnly},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    fs::remove_all(Storage());
    Serve(built, row.faulted, row.fault);
    RunResult result;
    if (row.exitCode < 0) {
      result = RunProgramUntil(sandbox_, LauncherPath(Edition::Main64), {Link(built)},
                               [this] { return !server_.Holds().empty(); });
      EXPECT_EQ(result.signal, SIGKILL) << result.out << result.err;
    } else {
      result = RunLauncher(sandbox_, Edition::Main64, {Link(built)});
      EXPECT_EQ(result.exitCode, row.exitCode) << result.out << result.err;
      EXPECT_TRUE(Contains(result.err, row.said)) << result.err;
    }
    ExpectNothingWronglyTrusted(spec, "after the fault");
    ExpectHealthyRunRepairs(spec, built, LauncherPath(Edition::Main64), row.fetchedAfter);
  }
}

// A byte changed on the way: an unsigned manifest no longer matches the link, a signed one
// fails its signature, a zip its digest.
TEST_F(FaultRepairE2E, OneFlippedByteIsRefusedAndTheNextRunRepairs) {
  const struct {
    const char* name;
    ManifestFormat format;
    std::string faulted;
    int exitCode;
    std::string said;
    std::vector<std::string> fetchedAfter;
  } rows[] = {
      {"unsigned manifest", ManifestFormat::Unversioned, "rt.xml", 5,
       "No answer could be obtained; taken as No.", kBoth},
      {"signed manifest", ManifestFormat::SignedVersioned, "rt.xml", 5,
       "failed the Tarnwell signature check", kBoth},
      {"zip", ManifestFormat::Unversioned, "rt.zip", 2, "Fail to download a valid ZIP", kZipOnly},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    fs::remove_all(Storage());
    const RuntimeSpec spec = FaultRuntime(row.format);
    const BuiltRuntime built = BuildRuntime(spec);
    std::string bytes = row.faulted == "rt.xml" ? built.manifest : built.zip;
    // Inside the manifest's text or the zip's big entry, never in a name.
    const size_t at = row.faulted == "rt.xml" ? bytes.find("md5=") + 8 : bytes.size() / 2;
    bytes[at] = static_cast<char>(bytes[at] ^ 0x01);
    Serve(built, row.faulted, "{\"body_b64\": \"" + Base64(bytes) + "\"}");
    const std::string program = row.format == ManifestFormat::Unversioned
                                    ? LauncherPath(Edition::Main64)
                                    : QOR_TESTKEY_LAUNCHER;
    const RunResult result = RunProgram(sandbox_, program, {Link(built)});
    EXPECT_EQ(result.exitCode, row.exitCode) << result.out << result.err;
    EXPECT_TRUE(Contains(result.err, row.said)) << result.err;
    ExpectNothingWronglyTrusted(spec, "after the fault");
    ExpectHealthyRunRepairs(spec, built, program, row.fetchedAfter);
  }
}

// A kill in the middle of the extraction: at an entry's first byte, in its middle, and with
// all its bytes written but the file not yet named.
TEST_F(FaultRepairE2E, AKillDuringExtractionIsRepairedWithoutDownloading) {
  const RuntimeSpec spec = FaultRuntime(ManifestFormat::Unversioned);
  const BuiltRuntime built = BuildRuntime(spec);
  const std::string marker = sandbox_.tmp + "/paused";
  for (const std::string& pause : {std::string("qorc:0"), "data/big.bin:" + std::to_string(3 << 19),
                                   std::string("tools/unlisted:end")}) {
    SCOPED_TRACE(pause);
    fs::remove_all(Storage());
    fs::remove(marker);
    Serve(built);
    const RunResult killed = RunProgramUntil(
        sandbox_, LauncherPath(Edition::Main64), {Link(built)}, [&] { return fs::exists(marker); },
        {{"QOR_TEST_PAUSE", "extract:" + pause + ":" + marker}});
    EXPECT_EQ(killed.signal, SIGKILL) << killed.out << killed.err;
    ExpectNothingWronglyTrusted(spec, "after the kill");
    ASSERT_TRUE(server_.Reset());
    ExpectHealthyRunRepairs(spec, built, LauncherPath(Edition::Main64), {});
  }
}

// A full disk, injected: the write that fails ends the run with its code and says so.
TEST_F(FaultRepairE2E, AFullDiskEndsTheRunAndTheNextRunRepairs) {
  const RuntimeSpec spec = FaultRuntime(ManifestFormat::Unversioned);
  const BuiltRuntime built = BuildRuntime(spec);
  const std::string storage = Storage().substr(0, Storage().size() - 1);
  const struct {
    const char* name;
    std::string rule;
    int exitCode;
    std::string said;
    std::vector<std::string> fetchedAfter;
  } rows[] = {
      {"storage folder at 0 bytes", "write:112@0:" + storage, 2,
       "There is not enough space on the disk.", kBoth},
      {"zip at half",
       "write:112@" + std::to_string(built.zip.size() / 2) + ":" + Storage() + "rt.zip", 2,
       "There is not enough space on the disk.", kZipOnly},
      {"cache folder at half the big file",
       "write:112@" + std::to_string(3 << 19) + ":" + Storage() + "rt.zip-cache",
       13,
       "There is not enough space on the disk.",
       {}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    fs::remove_all(Storage());
    Serve(built);
    const RunResult result =
        RunLauncher(sandbox_, Edition::Main64, {Link(built)}, {{"QOR_TEST_FILE_FAULTS", row.rule}});
    EXPECT_EQ(result.exitCode, row.exitCode) << result.out << result.err;
    EXPECT_TRUE(Contains(result.err, row.said)) << result.err;
    ExpectNothingWronglyTrusted(spec, "after the fault");
    ASSERT_TRUE(server_.Reset());
    ExpectHealthyRunRepairs(spec, built, LauncherPath(Edition::Main64), row.fetchedAfter);
  }
}

}  // namespace
}  // namespace qortest
