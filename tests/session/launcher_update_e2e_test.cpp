// The self-update end to end: a link requiring a newer launcher version has it downloaded,
// checked and run in this one's place; refused packages never run; the download actions.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/fixture_server.h"
#include "tests/support/probe_record.h"
#include "tests/support/runtime_fixture.h"
#include "tests/support/sandbox.h"
#include "tests/support/test_signing.h"
#include "tests/support/utf16_text.h"

namespace qortest {
namespace {

namespace fs = std::filesystem;

constexpr char kVersion[] = "99.1.2.3";
constexpr char kPackage[] = "qorlauncher-99.1.2.3-linux-all.zip";

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

class LauncherUpdateE2E : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(server_.Ready()); }

  std::string Storage() const { return sandbox_.home + "/.qorc-webcache/"; }
  std::string CacheFolder() const { return Storage() + kPackage + "-cache/"; }
  std::string Record() const { return sandbox_.tmp + "/probe-record"; }
  std::string LogText() const {
    return AsciiOfUtf16Le(ReadFileBytes(Storage() + "qorlauncher.log"));
  }

  // Serves `zip` as the launcher package `name`.
  void ServePackage(const std::string& zip, const std::string& name = kPackage) {
    const std::string file = sandbox_.root + "/served-" + name;
    WriteFile(file, zip);
    ASSERT_TRUE(server_.Load("{\"/qor/packages/launcher/" + name +
                             "\": {\"default\": {\"body_file\": \"" + file + "\"}}}"));
  }

  std::string VerifyLink(const std::string& version, const std::string& scheme = "qor12") const {
    return scheme + "://127.0.0.1:" + std::to_string(server_.HttpPort()) +
           "/verify?version=" + version + "&protocol=H/u/t";
  }
  // A link that requires no launcher version.
  std::string PlainLink() const {
    return "qor12://127.0.0.1:" + std::to_string(server_.HttpPort()) + "/verify?protocol=H/u/t";
  }

  // What a cache holding no usable launcher gives: a plain link goes on with this launcher and
  // fetches nothing, and no cached version is reported.
  void ExpectNoCachedLauncher() {
    Requests();
    const RunResult plain = Run({PlainLink()});
    EXPECT_EQ(plain.exitCode, 0) << plain.out << plain.err;
    EXPECT_TRUE(FakeRun().args.empty());
    EXPECT_EQ(Requests(), std::vector<std::string>{});
    const RunResult cached = Run({"-action", "cachedversion"});
    EXPECT_EQ(cached.exitCode, 2);
    EXPECT_EQ(cached.out, "");
    EXPECT_EQ(cached.err, "No local cache version available.\n");
  }

  RunResult Run(const std::vector<std::string>& args, EnvList env = {}) {
    env.emplace_back("PROBE_RECORD", Record());
    env.emplace_back("PROBE_EXIT", "42");
    fs::remove(Record());
    return RunProgram(sandbox_, QOR_TESTKEY_LAUNCHER, args, env);
  }

  // The probe's record, or no arguments when the fake launcher did not run.
  ProbeRecord FakeRun() const { return ParseProbeRecord(ReadFileBytes(Record())); }

  // "GET <path>" for each request since the last call.
  std::vector<std::string> Requests() {
    std::vector<std::string> seen;
    const std::vector<RecordedRequest> all = server_.Requests();
    for (size_t i = seenRequests_; i < all.size(); ++i) {
      seen.push_back(all[i].method + " " + all[i].path);
    }
    seenRequests_ = all.size();
    return seen;
  }

  Sandbox sandbox_;
  FixtureServer server_;
  size_t seenRequests_ = 0;
};

TEST_F(LauncherUpdateE2E, RequiredVersionIsDownloadedOnceAndRunsInThisOnesPlace) {
  ServePackage(BuildRuntime(LauncherPackageSpec(kVersion)).zip);
  const std::string link = VerifyLink(kVersion) + "&note=a b";
  for (const bool cold : {true, false}) {
    SCOPED_TRACE(cold ? "cold" : "warm");
    const RunResult result = Run({link});
    EXPECT_EQ(result.exitCode, 42) << result.err;
    EXPECT_EQ(Requests(),
              cold ? std::vector<std::string>{std::string("GET /qor/packages/launcher/") + kPackage}
                   : std::vector<std::string>{});
    const ProbeRecord fake = FakeRun();
    EXPECT_EQ(fake.args, std::vector<std::string>{"--" + VerifyLink(kVersion) + "&note=a%20b"});
    EXPECT_EQ(fake.cwd + "/", Storage());
  }
}

// A spoiled package download or extraction ends with its code and leaves nothing under the
// cache folder's name, so later launches without a version go on with this launcher; the next
// run of the version against a healthy server runs the package.
TEST_F(LauncherUpdateE2E, SpoiledPackagesAreRepairedByTheNextRun) {
  const RuntimeSpec spec = LauncherPackageSpec(kVersion);
  const std::string zip = BuildRuntime(spec).zip;
  const std::string served = sandbox_.root + "/served-" + kPackage;
  WriteFile(served, zip);
  const std::string half = std::to_string(zip.size() / 2);
  const std::string marker = sandbox_.tmp + "/paused";
  const auto reply = [&](const std::string& fault) {
    return "{\"body_file\": \"" + served + "\"" + fault + "}";
  };
  const struct {
    const char* name;
    std::string reply;
    EnvList env;
    int exitCode;  // -1: killed once the reply holds or the extraction stops
    std::string said;
  } rows[] = {
      {"held at half", reply(", \"hold\": " + half), {}, -1, ""},
      {"stopped in qorlauncher64",
       reply(""),
       {{"QOR_TEST_PAUSE",
         "extract:qorlauncher64:" + std::to_string(spec.files[0].bytes.size() / 2) + ":" + marker}},
       -1,
       ""},
      {"cut short",
       reply(", \"content_length\": " + std::to_string(zip.size() * 2)),
       {},
       18,
       "Error code: 18"},
      {"timed out at half",
       reply(", \"hold\": " + half),
       {{"QOR_TEST_TRANSFER_TIMEOUTS_S", "1"}},
       28,
       "Error code: 28"},
      {"reset at half", reply(", \"reset\": " + half), {}, 56, "Error code: 56"},
      {"reset before the status line", R"({"reset": -1})", {}, 56, "Error code: 56"},
      {"500",
       R"({"status": 500, "body": "<html><body>Internal Server Error</body></html>"})",
       {},
       22,
       "Error code: 22"},
      {"full disk at half",
       reply(""),
       {{"QOR_TEST_FILE_FAULTS", "write:112@" + half + ":" + Storage() + kPackage}},
       23,
       "There is not enough space on the disk."},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    fs::remove_all(Storage());
    fs::remove(marker);
    ASSERT_TRUE(server_.Reset());
    ASSERT_TRUE(server_.Load("{\"/qor/packages/launcher/" + std::string(kPackage) +
                             "\": {\"default\": " + row.reply + "}}"));
    EnvList env = row.env;
    env.emplace_back("PROBE_RECORD", Record());
    env.emplace_back("PROBE_EXIT", "42");
    fs::remove(Record());
    if (row.exitCode < 0) {
      const RunResult killed = RunProgramUntil(
          sandbox_, QOR_TESTKEY_LAUNCHER, {VerifyLink(kVersion)},
          [&] { return fs::exists(marker) || !server_.Holds().empty(); }, env);
      EXPECT_EQ(killed.signal, SIGKILL) << killed.out << killed.err;
    } else {
      const RunResult result =
          RunProgram(sandbox_, QOR_TESTKEY_LAUNCHER, {VerifyLink(kVersion)}, env);
      EXPECT_EQ(result.exitCode, row.exitCode) << result.out << result.err;
      EXPECT_TRUE(Contains(result.err, row.said)) << result.err;
    }
    EXPECT_TRUE(FakeRun().args.empty());
    EXPECT_FALSE(fs::exists(fs::symlink_status(CacheFolder())));
    ExpectNoCachedLauncher();

    ServePackage(zip);
    const RunResult healthy = Run({VerifyLink(kVersion)});
    EXPECT_EQ(healthy.exitCode, 42) << healthy.out << healthy.err;
    EXPECT_FALSE(FakeRun().args.empty());
    for (const RuntimeFile& file : spec.files) {
      EXPECT_TRUE(ReadFileBytes(CacheFolder() + file.path) == file.bytes) << file.path;
    }
  }
}

// Folders that hold no usable launcher under its own version's name count for nothing: every
// later launch goes on with this launcher; an empty one (what an interrupted download of an
// earlier release left) is removed.
TEST_F(LauncherUpdateE2E, CachedFoldersWithoutTheirOwnUsablePackageAreIgnored) {
  ServePackage(BuildRuntime(LauncherPackageSpec(kVersion)).zip);
  const std::string other = "qorlauncher-99.1.2.4-linux-all";
  const struct {
    const char* name;
    std::string renamedTo;  // the obtained package's folder, renamed
    bool keepZip;
    bool copiedAsOther;  // the package copied under 99.1.2.4's names, manifest included
    bool emptied;
  } rows[] = {
      {"no platform part", "qorlauncher-99.1.zip-cache", true, false, false},
      {"version not a number", "qorlauncher-1999.1999.x.999-linux-all.zip-cache", true, false,
       false},
      {"version beyond 32 bits", "qorlauncher-100000000000000000000000-linux-all.zip-cache", true,
       false, false},
      {"signed package under another version's name", "", false, true, false},
      {"package zip gone", "", false, false, false},
      {"empty", "", false, false, true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    fs::remove_all(Storage());
    ASSERT_EQ(Run({VerifyLink(kVersion)}).exitCode, 42);
    if (!row.renamedTo.empty()) fs::rename(CacheFolder(), Storage() + row.renamedTo);
    if (row.copiedAsOther) {
      fs::copy(CacheFolder(), Storage() + other + ".zip-cache");
      fs::rename(Storage() + other + ".zip-cache/qorlauncher-99.1.2.3-linux-all.xml",
                 Storage() + other + ".zip-cache/" + other + ".xml");
      fs::copy(Storage() + kPackage, Storage() + other + ".zip");
    }
    if (!row.keepZip) fs::remove(Storage() + kPackage);
    if (row.emptied) {
      fs::remove_all(CacheFolder());
      fs::create_directory(CacheFolder());
    }
    ExpectNoCachedLauncher();
    if (row.emptied) {
      EXPECT_FALSE(fs::exists(CacheFolder()));
    }
  }
}

TEST_F(LauncherUpdateE2E, SimultaneousLaunchesFetchThePackageOnce) {
  // The package comes slowly, so the other launches start while the first one obtains it.
  ASSERT_TRUE(server_.Load("{\"/qor/packages/launcher/" + std::string(kPackage) +
                           "\": {\"default\": {\"body_b64\": \"" +
                           Base64(BuildRuntime(LauncherPackageSpec(kVersion)).zip) +
                           "\", \"pieces\": 4, \"delay\": 0.2}}}"));
  constexpr int kLaunches = 4;
  std::vector<RunResult> results(kLaunches);
  std::vector<std::thread> launches;
  for (int i = 0; i < kLaunches; ++i) {
    launches.emplace_back([&, i] {
      results[i] = RunProgram(sandbox_, QOR_TESTKEY_LAUNCHER, {VerifyLink(kVersion)},
                              {{"PROBE_EXIT", "42"}});
    });
  }
  for (std::thread& launch : launches) launch.join();
  for (const RunResult& result : results) EXPECT_EQ(result.exitCode, 42) << result.err;
  EXPECT_EQ(Requests().size(), 1u);
  EXPECT_TRUE(Contains(LogText(), "Waiting for another launch that holds"));
}

// Polls `done` for up to 20 seconds.
bool Eventually(const std::function<bool()>& done) {
  for (int i = 0; i < 2000; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// A launch holding its version's lock (stopped while unpacking) keeps it through a cleanup; a
// launch waiting for it that finds the lock file gone once it gets the lock takes the lock again
// on the file that bears the name, so no two launches ever both hold it.
TEST_F(LauncherUpdateE2E, HeldLockFilesSurviveTheCleanupAndGoneOnesAreTakenAgain) {
  ServePackage(BuildRuntime(LauncherPackageSpec(kVersion)).zip);
  const std::string lockFile = Storage() + kPackage + ".lock";
  const std::string marker = sandbox_.tmp + "/paused";
  std::atomic<bool> release = false;
  RunResult holder;
  RunResult waiter;
  std::thread first([&] {
    holder = RunProgramUntil(sandbox_, QOR_TESTKEY_LAUNCHER, {VerifyLink(kVersion)},
                             [&] { return release.load(); },
                             {{"QOR_TEST_PAUSE", "extract:qorlauncher64:end:" + marker}});
  });
  std::thread second;
  EXPECT_TRUE(Eventually([&] { return fs::exists(marker); }));

  const RunResult cleanup = Run({"-action", "cleanup"});
  EXPECT_EQ(cleanup.exitCode, 0) << cleanup.err;
  EXPECT_TRUE(fs::exists(lockFile));

  second = std::thread([&] {
    waiter = RunProgram(sandbox_, QOR_TESTKEY_LAUNCHER, {VerifyLink(kVersion)},
                        {{"PROBE_EXIT", "42"}, {"PROBE_RECORD", Record()}});
  });
  EXPECT_TRUE(Eventually([&] { return Contains(LogText(), "Waiting for another launch"); }));
  // Gone the way an earlier release's cleanup, or a user, removes it.
  fs::remove(lockFile);
  release = true;
  first.join();
  second.join();
  EXPECT_EQ(holder.signal, SIGKILL);
  EXPECT_EQ(waiter.exitCode, 42) << waiter.err;
  EXPECT_TRUE(fs::exists(lockFile));
  EXPECT_TRUE(Contains(LogText(), "was removed meanwhile; taking it again")) << LogText();
}

TEST_F(LauncherUpdateE2E, CachedVersionTakesACommandLineByteForByte) {
  ServePackage(BuildRuntime(LauncherPackageSpec(kVersion)).zip);
  ASSERT_EQ(Run({VerifyLink(kVersion)}).exitCode, 42);
  Requests();
  const RunResult result = Run({"-action", "a b", "x\"y\\", "", "t\tab"});
  EXPECT_EQ(result.exitCode, 42) << result.err;
  EXPECT_EQ(FakeRun().args, (std::vector<std::string>{"---action", "a b", "x\"y\\", "", "t\tab"}));
  EXPECT_EQ(Requests(), std::vector<std::string>{});
}

// A header value whose bytes are not UTF-8 is refused here, not handed to the cached launcher
// re-encoded, where it would arrive as a U+FFFD given as such and go out as another key.
TEST_F(LauncherUpdateE2E, HeaderValueNotAsGivenIsRefusedBeforeTheHandOver) {
  ServePackage(BuildRuntime(LauncherPackageSpec(kVersion)).zip);
  ASSERT_EQ(Run({VerifyLink(kVersion)}).exitCode, 42);
  Requests();
  const RunResult result =
      Run({"-action", "verify", "-url", server_.HttpUrl(""), "-keyauth", "K\xff"});
  EXPECT_EQ(result.exitCode, 87) << result.err;
  EXPECT_EQ(result.out, "");
  EXPECT_TRUE(result.err.starts_with(
      "Failed to initialize launch parameters.\nArguments incorrect: ERROR_KEYAUTH_INVALID\nThe "
      "-keyauth value holds a control character other than TAB, or bytes that are not UTF-8.\n"))
      << result.err;
  EXPECT_TRUE(FakeRun().args.empty());
  EXPECT_EQ(Requests(), std::vector<std::string>{});
}

TEST_F(LauncherUpdateE2E, ChangedCachedProgramIsDownloadedAgain) {
  ServePackage(BuildRuntime(LauncherPackageSpec(kVersion)).zip);
  ASSERT_EQ(Run({VerifyLink(kVersion)}).exitCode, 42);
  Requests();
  std::string program = ReadFileBytes(CacheFolder() + "qorlauncher64");
  program[program.size() / 2] ^= 1;
  WriteFile(CacheFolder() + "qorlauncher64", program);
  chmod((CacheFolder() + "qorlauncher64").c_str(), 0755);
  const RunResult result = Run({VerifyLink(kVersion)});
  EXPECT_EQ(result.exitCode, 42) << result.err;
  EXPECT_EQ(Requests().size(), 1u);
  EXPECT_FALSE(FakeRun().args.empty());
}

TEST_F(LauncherUpdateE2E, RefusedPackagesNeverRun) {
  const PkeyPtr otherKey = NewRsaKey();
  const struct {
    const char* label;
    void (*change)(RuntimeSpec& spec, EVP_PKEY* key);
    const char* logged;
  } cases[] = {
      {"no signature",
       [](RuntimeSpec& s, EVP_PKEY*) { s.format = ManifestFormat::VersionedUnsigned; },
       "refused: manifest not signed.\r\n"},
      {"another key", [](RuntimeSpec& s, EVP_PKEY* key) { s.key = key; },
       "DOWNLOAD failed - during extract.\r\n"},
      {"a file changed after signing",
       [](RuntimeSpec& s, EVP_PKEY*) { s.misdescribed = {"qorlauncher64"}; },
       "DOWNLOAD failed - during extract.\r\n"},
      {"program unlisted",
       [](RuntimeSpec& s, EVP_PKEY*) {
         s.unlisted = {s.files[0]};
         s.files.erase(s.files.begin());
       },
       "refused: program not among its signed files.\r\n"},
      {"an extra file",
       [](RuntimeSpec& s, EVP_PKEY*) {
         s.unlisted = {{"libextra.so", "code", 0755}};
       },
       "refused: zip missing or holding an unlisted file.\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    fs::remove_all(Storage());
    RuntimeSpec spec = LauncherPackageSpec(kVersion);
    c.change(spec, otherKey.get());
    ServePackage(BuildRuntime(spec).zip);
    const RunResult result = Run({VerifyLink(kVersion)});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_TRUE(FakeRun().args.empty());
    EXPECT_TRUE(Contains(LogText(), c.logged)) << LogText();
  }
}

// The link's own digest of an unversioned launcher manifest does not make its program trusted:
// the launch goes on with this launcher and its signed runtime.
TEST_F(LauncherUpdateE2E, UnversionedPackageMatchingTheLinksDigestIsRefused) {
  RuntimeSpec launcher = LauncherPackageSpec(kVersion);
  launcher.format = ManifestFormat::Unversioned;
  const BuiltRuntime package = BuildRuntime(launcher);
  RuntimeSpec runtimeSpec;
  runtimeSpec.format = ManifestFormat::SignedVersioned;
  const BuiltRuntime runtime = BuildRuntime(runtimeSpec);
  const std::string served = sandbox_.root + "/served-";
  WriteFile(served + "package", package.zip);
  WriteFile(served + "rt.xml", runtime.manifest);
  WriteFile(served + "rt.zip", runtime.zip);
  ASSERT_TRUE(server_.Load("{\"/qor/packages/launcher/" + std::string(kPackage) +
                           "\": {\"default\": {\"body_file\": \"" + served +
                           "package\"}}, \"/qor/packages/rt.xml\": {\"default\": "
                           "{\"body_file\": \"" +
                           served +
                           "rt.xml\"}}, \"/qor/packages/rt.zip\": {\"default\": "
                           "{\"body_file\": \"" +
                           served + "rt.zip\"}}}"));
  const std::string link = "qor12://127.0.0.1:" + std::to_string(server_.HttpPort()) +
                           "/launch?param1=x&param2=" + package.manifestMd5 + "&requires=rt" +
                           "&version=" + kVersion + "&protocol=H/user/token/login/sid";
  const std::string clientRecord = sandbox_.tmp + "/qorc-record";
  const RunResult result = Run({link}, {{"QORC_FAKE_RECORD", clientRecord}});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_TRUE(FakeRun().args.empty());
  EXPECT_TRUE(Contains(LogText(), "refused: manifest not signed.\r\n"));
  EXPECT_TRUE(ParseQorcRecord(AwaitFile(clientRecord)).present);
}

TEST_F(LauncherUpdateE2E, FailedDownloadsAndUnstartablePrograms) {
  // 404, with a password in the link's site URL that must show nowhere.
  const std::string site = "http://su:" + sandbox_.Secret("SITE-PW-01") +
                           "@127.0.0.1:" + std::to_string(server_.HttpPort()) + "/qor";
  const RunResult missing = Run({VerifyLink(kVersion) + "&qor_suri=" + site});
  EXPECT_EQ(missing.exitCode, 22);
  const std::string url = "http://su:**********@127.0.0.1:" + std::to_string(server_.HttpPort()) +
                          "/qor/packages/launcher/" + kPackage;
  EXPECT_TRUE(Contains(missing.err, "\nFail to download QOR Launcher package file! [" + url + ", " +
                                        url +
                                        "] Error code: 22\nThe transfer ended with HTTP status "
                                        "404.\n\n"))
      << missing.err;

  ServePackage("not a zip");
  EXPECT_EQ(Run({VerifyLink(kVersion)}).exitCode, 2);

  fs::remove_all(Storage());
  RuntimeSpec spec = LauncherPackageSpec(kVersion);
  for (RuntimeFile& file : spec.files) file.mode = 0644;
  ServePackage(BuildRuntime(spec).zip);
  EXPECT_EQ(Run({VerifyLink(kVersion)}).exitCode, 0);
  EXPECT_TRUE(FakeRun().args.empty());
  EXPECT_TRUE(Contains(LogText(), "could not be started")) << LogText();
}

TEST_F(LauncherUpdateE2E, NoDownloadWhenNoneIsWantedOrAllowed) {
  ServePackage(BuildRuntime(LauncherPackageSpec(kVersion)).zip);
  const RunResult secure = Run({VerifyLink(kVersion, "qorsr12")});
  EXPECT_EQ(secure.exitCode, 2);
  EXPECT_TRUE(Contains(secure.err, "\nVelantis Launcher version 99.1.2.3 is required.\n\n"))
      << secure.err;
  EXPECT_EQ(Run({"--" + VerifyLink(kVersion)}).exitCode, 0);
  EXPECT_EQ(Run({VerifyLink(QOR_LAUNCHER_VERSION_TEXT)}).exitCode, 0);
  EXPECT_EQ(Requests(), std::vector<std::string>{});
  EXPECT_TRUE(FakeRun().args.empty());
}

TEST_F(LauncherUpdateE2E, CommandLineActionsOfTheServersVersion) {
  const std::string version = "12.0.10.5";
  const std::string package = "qorlauncher-12.0.10.5-linux-all.zip";
  const std::string packageFile = sandbox_.root + "/served-package";
  const auto serve = [&](const std::string& answer, const std::string& zip) {
    WriteFile(packageFile, zip);
    ASSERT_TRUE(server_.Load(
        "{\"/qor/api/v2/site/compatibility/launcherversion/\": {\"default\": {\"body\": \"" +
        answer + "\"}}, \"/qor/packages/launcher/" + package +
        "\": {\"default\": {\"body_file\": \"" + packageFile + "\"}}}"));
  };
  const std::string url = "http://127.0.0.1:" + std::to_string(server_.HttpPort());
  const auto expect = [&](const std::vector<std::string>& args, int code, const std::string& out,
                          const char* err = nullptr) {
    const RunResult result = Run(args);
    EXPECT_EQ(result.exitCode, code) << args[1] << result.err;
    EXPECT_EQ(result.out, out) << args[1];
    if (err != nullptr) {
      EXPECT_EQ(result.err, err) << args[1];
    }
  };
  constexpr char kNoCachedLauncher[] = "No local cache version available.\n";
  serve(version + "\\n", BuildRuntime(LauncherPackageSpec(version)).zip);

  expect({"-action", "cachedversion"}, 2, "", kNoCachedLauncher);
  expect({"-action", "serverlauncherdownloadurl", "-get", "-url", url}, 0,
         "Attempting to download version launcher version 12.0.10.5 ...(Success)\n"
         "Extracting contents... (Success)\n");
  expect({"-action", "getlauncherpath"}, 0, Storage() + package + "-cache/qorlauncher64\n");
  expect({"-action", "cachedversion"}, 0, "12.0.10.5\n");
  Requests();
  // The answer's line end is not part of the version.
  expect({"-action", "serverlauncherversion", "-url", url}, 0, "12.0.10.5\n");
  const std::vector<RecordedRequest> all = server_.Requests();
  ASSERT_FALSE(all.empty());
  EXPECT_EQ(all.back().path, "/qor/api/v2/site/compatibility/launcherversion/");
  EXPECT_TRUE(all.back().Header("Authorization").empty());
  EXPECT_EQ(Requests().size(), 1u);

  // A reply that is no version is never shown or taken as one, whichever action asked.
  for (const char* answer : {"", "<!DOCTYPE html><html><body>Sign in</body></html>"}) {
    serve(answer, "");
    for (const char* action :
         {"serverlauncherversion", "launcherversion", "serverlauncherdownloadurl"}) {
      SCOPED_TRACE(std::string(action) + " [" + answer + "]");
      const RunResult result = Run({"-action", action, "-url", url});
      EXPECT_EQ(result.exitCode, 2);
      EXPECT_EQ(result.out, "");
      EXPECT_TRUE(Contains(result.err, "\nServer launcher version answer is not a version.\n"))
          << result.err;
    }
  }
  // An error page is not the version, however it reads.
  for (const char* status : {"404", "500"}) {
    ASSERT_TRUE(server_.Load(
        R"({"/qor/api/v2/site/compatibility/launcherversion/": {"default": {"status": )" +
        std::string(status) + R"(, "body": "12.0.10.5"}}})"));
    for (const char* action : {"serverlauncherversion", "launcherversion"}) {
      SCOPED_TRACE(std::string(action) + " " + status);
      expect({"-action", action, "-url", url}, 2, "");
      EXPECT_TRUE(Contains(
          LogText(), std::string("get launcher version failed. HTTP status ") + status + ".\r\n"));
    }
  }

  fs::remove_all(Storage());
  RuntimeSpec refused = LauncherPackageSpec(version);
  refused.format = ManifestFormat::VersionedUnsigned;
  serve(version, BuildRuntime(refused).zip);
  expect({"-action", "serverlauncherdownloadurl", "-get", "-url", url}, 3,
         "Attempting to download version launcher version 12.0.10.5 ...(Success)\n"
         "Extracting contents... (Failed)\n");
  // A refused package is no cached launcher.
  expect({"-action", "getlauncherpath"}, 2, "", kNoCachedLauncher);
}

TEST_F(LauncherUpdateE2E, ServerVersionFromAnUntrustedServerIsNotTaken) {
  FixtureServer other("otherca");
  ASSERT_TRUE(other.Ready());
  ASSERT_TRUE(other.Load(
      R"({"/qor/api/v2/site/compatibility/launcherversion/": {"default": {"body": "12.0.10.5"}}})"));
  const std::string url = "https://127.0.0.1:" + std::to_string(other.HttpsPort());
  const RunResult result = Run({"-action", "serverlauncherdownloadurl", "-url", url},
                               {{"QOR_TEST_CA_FILE", FixtureCertDir() + "/ca.pem"}});
  EXPECT_EQ(result.exitCode, 2);
  EXPECT_EQ(result.out, "");
  EXPECT_TRUE(other.Requests().empty());
}

}  // namespace
}  // namespace qortest
