// A dashboard launch end to end: the launcher against the fixture server, with runtimes built
// at test time and the fake client recording how it was started.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/fixture_server.h"
#include "tests/support/probe_record.h"
#include "tests/support/runtime_fixture.h"
#include "tests/support/sandbox.h"
#include "tests/support/served_runtime.h"
#include "tests/support/test_signing.h"
#include "tests/support/utf16_text.h"

namespace qortest {
namespace {

namespace fs = std::filesystem;

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// A file a started client writes: waited for when a client should have started.
std::string ClientFile(bool started, const std::string& path) {
  return started ? AwaitFile(path) : ReadFileBytes(path);
}

class SessionStartE2E : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(server_.Ready()); }

  std::string Storage() const { return sandbox_.home + "/.qorc-webcache/"; }
  std::string CacheFolder() const { return Storage() + "rt.zip-cache/"; }
  std::string Record() const { return sandbox_.tmp + "/qorc-record"; }
  std::string Outside() const { return sandbox_.root + "/outside/"; }

  // A fresh folder outside the storage folder with one file, "victim", that must stay as it is.
  void MakeOutside() const {
    fs::remove_all(Outside());
    fs::create_directories(Outside());
    WriteFile(Outside() + "victim", "victim");
  }

  // Nothing outside the storage folder was written: only the victim is there, unchanged.
  void ExpectOutsideUntouched() const {
    EXPECT_EQ(ReadFileBytes(Outside() + "victim"), "victim");
    EXPECT_EQ(std::distance(fs::directory_iterator(Outside()), fs::directory_iterator()), 1);
  }

  // A run against the healthy server starts the client.
  void ExpectHealthyRunStartsTheClient(const BuiltRuntime& built) {
    Serve(built);
    const RunResult result = Run(Link(built.manifestMd5));
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_TRUE(ParseQorcRecord(AwaitFile(Record())).present);
  }
  std::string LogText() const {
    return AsciiOfUtf16Le(ReadFileBytes(Storage() + "qorlauncher.log"));
  }

  // Serves the runtime's manifest and zip under `prefix`; nothing for a null part.
  void Serve(const BuiltRuntime& built, const std::string& prefix = "/qor/packages/",
             bool manifest = true, bool zip = true) {
    ASSERT_TRUE(server_.Load("{" + RuntimeRoutes(sandbox_, built, prefix, manifest, zip) + "}"));
  }

  std::string Link(const std::string& param2, const std::string& scheme = "qor12",
                   const std::string& mode = "H", const std::string& extra = "") const {
    return RuntimeLink(server_.HttpPort(), param2, scheme, mode, extra);
  }

  RunResult Run(const std::string& link, const std::string& program = "", EnvList env = {},
                const std::string& input = "", Input kind = Input::Pipe) {
    env.emplace_back("QORC_FAKE_RECORD", Record());
    fs::remove(Record());
    const std::string launcher = program.empty() ? LauncherPath(Edition::Main64) : program;
    return RunProgram(sandbox_, launcher, {link}, env, input, kind);
  }

  // "GET <path>?<query>" for each request since the last call.
  std::vector<std::string> Requests() {
    std::vector<std::string> seen;
    const std::vector<RecordedRequest> all = server_.Requests();
    for (size_t i = seenRequests_; i < all.size(); ++i) {
      seen.push_back(all[i].method + " " + all[i].path +
                     (all[i].query.empty() ? "" : "?" + all[i].query));
    }
    seenRequests_ = all.size();
    return seen;
  }

  // Writes the machine hive's launcher key with `values`.
  void Settings(const std::string& values) const {
    qortest::WriteLauncherSettings(sandbox_, values);
  }

  Sandbox sandbox_;
  FixtureServer server_;
  size_t seenRequests_ = 0;
};

const std::vector<std::string> kBothDownloads = {"GET /qor/packages/rt.xml?xsessionid=sid",
                                                 "GET /qor/packages/rt.zip?xsessionid=sid"};

TEST_F(SessionStartE2E, ColdThenWarmLaunchStartsTheClientWithTheDecodedArguments) {
  for (ManifestFormat format : {ManifestFormat::Unversioned, ManifestFormat::SignedVersioned}) {
    fs::remove_all(Storage());
    RuntimeSpec spec;
    spec.format = format;
    const BuiltRuntime built = BuildRuntime(spec);
    Serve(built);
    const std::string program = format == ManifestFormat::Unversioned ? "" : QOR_TESTKEY_LAUNCHER;
    for (const bool cold : {true, false}) {
      const RunResult result = Run(Link(built.manifestMd5), program);
      SCOPED_TRACE(std::string(cold ? "cold " : "warm ") + result.out + result.err);
      EXPECT_EQ(result.exitCode, 0);
      EXPECT_TRUE(Contains(result.out, "\nStarting a session\n"));
      EXPECT_EQ(Requests(), cold ? kBothDownloads : std::vector<std::string>{});
      const QorcRecord client = ParseQorcRecord(AwaitFile(Record()));
      EXPECT_TRUE(client.present);
      EXPECT_EQ(client.args, kClientArgs);
      EXPECT_EQ(client.folder, Storage() + "rt.zip-cache");
      EXPECT_TRUE(Contains(LogText(), "qorc started. launch status = 0"));
    }
  }
}

TEST_F(SessionStartE2E, LauncherEndsWhileTheClientRunsAndHandsOverItsEnvironment) {
  const BuiltRuntime built = BuildRuntime({});
  Serve(built);
  const std::string home = sandbox_.root + "/my home";
  fs::create_directory(home);
  const auto started = std::chrono::steady_clock::now();
  const RunResult result = Run(Link(built.manifestMd5), "",
                               {{"HOME", home},
                                {"QORC_FAKE_SLEEP", "60"},
                                {"QOR_PROXY", "http://cp:3128"},
                                {"HTTP_PROXY", "http://saved:1"}});
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
  EXPECT_FALSE(result.timedOut);
  EXPECT_EQ(result.exitCode, 0) << result.err;
  const QorcRecord client = ParseQorcRecord(AwaitFile(Record()));
  ASSERT_TRUE(client.present);
  EXPECT_EQ(client.folder, home + "/.qorc-webcache/rt.zip-cache");
  EXPECT_EQ(client.variables, (std::vector<std::string>{"http://cp:3128", "", "", "", "",
                                                        "http://saved:1", "", "", ""}));
  kill(std::stoi(client.pid), SIGKILL);
}

TEST_F(SessionStartE2E, VerboseListsTheProxyVariablesMaskedUnlessDebugVerbose) {
  const BuiltRuntime built = BuildRuntime({});
  Serve(built);
  const EnvList env = {{"QOR_PROXY", "http://u:secret@cp:3128"},
                       {"QOR_PROXY_CRED", "u:secret"},
                       {"QORC_FAKE_RECORD", Record()}};
  for (const std::string flag : {"-v", "-dv"}) {
    fs::remove(Storage() + "qorlauncher.log");
    EXPECT_EQ(
        RunProgram(sandbox_, LauncherPath(Edition::Main64), {flag, Link(built.manifestMd5)}, env)
            .exitCode,
        0);
    const std::string log = LogText();
    const bool masked = flag == "-v";
    EXPECT_TRUE(Contains(log, "List all proxy env variables:")) << flag;
    EXPECT_TRUE(Contains(log, masked ? "env: QOR_PROXY = http://u:******@cp:3128"
                                     : "env: QOR_PROXY = http://u:secret@cp:3128"))
        << flag;
    EXPECT_TRUE(
        Contains(log, masked ? "env: QOR_PROXY_CRED = u:******" : "env: QOR_PROXY_CRED = u:secret"))
        << flag;
    EXPECT_TRUE(Contains(log, "env: LAUNCHER_PROXY = \r\n")) << flag;
    EXPECT_TRUE(Contains(log, "env: QORLAUNCHER_PROXY_CRED = \r\n")) << flag;
  }
}

// Without a manifest that loads there is nothing to trust: no question, even at a terminal
// ready to answer Yes, and no download of a package without a name.
TEST_F(SessionStartE2E, NoManifestObtainedEndsWithTheFailureAndItsCause) {
  const BuiltRuntime built = BuildRuntime({});
  BuiltRuntime notXml = built;
  notXml.manifest = "<html><body>Welcome to the portal";
  notXml.manifestMd5 = Md5Hex(notXml.manifest);
  BuiltRuntime otherPlatform = built;
  otherPlatform.manifest.replace(otherPlatform.manifest.find("linux-x64"), 9, "linux-arm64");
  otherPlatform.manifestMd5 = Md5Hex(otherPlatform.manifest);
  const int closedPort = ClosedLoopbackPort();
  struct Case {
    const char* name;
    const BuiltRuntime* served;  // null: nothing served
    int port;
    std::string cause;
  };
  const Case cases[] = {
      {"not on the server", nullptr, server_.HttpPort(),
       "Fail to download XML file! [http://127.0.0.1:" + std::to_string(server_.HttpPort()) +
           "/qor/packages/rt.xml?xsessionid=sid, http://127.0.0.1:" +
           std::to_string(server_.HttpPort()) +
           "/packages/rt.xml?xsessionid=sid] Error code: 22\nThe transfer ended with HTTP "
           "status 404.\n"},
      {"connection refused", nullptr, closedPort,
       "Error code: 7\nThe server http://127.0.0.1:" + std::to_string(closedPort) +
           " could not be reached: Failed to connect to 127.0.0.1 port " +
           std::to_string(closedPort)},
      {"not XML, digest matching", &notXml, server_.HttpPort(),
       "Fail to load a valid manifest " + Storage() + "rt.xml for runtime rt\nXml " + Storage() +
           "rt.xml.  Not well-formed XML - "},
      {"no package for this platform", &otherPlatform, server_.HttpPort(),
       "It names no package for the platform linux-x64.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(Storage());
    if (c.served != nullptr) {
      Serve(*c.served);
    } else {
      ASSERT_TRUE(server_.Load("{}"));
    }
    const std::string md5 = c.served != nullptr ? c.served->manifestMd5 : built.manifestMd5;
    const RunResult result = Run(RuntimeLink(c.port, md5), "", {}, "y\n", Input::Terminal);
    EXPECT_EQ(result.exitCode, 2) << result.out << result.err;
    EXPECT_TRUE(Contains(result.err, c.cause)) << result.err;
    EXPECT_FALSE(Contains(result.out + result.terminal, "old manifest format")) << result.out;
    EXPECT_FALSE(Contains(result.err, "ZIP")) << result.err;
    if (c.port == server_.HttpPort()) {
      EXPECT_EQ(Requests(), std::vector<std::string>{"GET /qor/packages/rt.xml?xsessionid=sid"});
    }
    EXPECT_FALSE(ParseQorcRecord(ReadFileBytes(Record())).present);
  }
  EXPECT_FALSE(Contains(LogText(), "User decided"));
}

// A storage folder where no file can be made (as for a user without write access there).
TEST_F(SessionStartE2E, UnwritableStorageFolderIsNamedWithTheSystemsWords) {
  const BuiltRuntime built = BuildRuntime({});
  Serve(built);
  const RunResult result =
      Run(Link(built.manifestMd5), "", {{"QOR_TEST_FILE_FAULTS", "create:5:" + Storage()}});
  EXPECT_EQ(result.exitCode, 2);
  EXPECT_TRUE(Contains(result.err, "Error code: 23\nNo file can be written in the folder " +
                                       Storage() + ": Access is denied.\n"))
      << result.err;
  EXPECT_EQ(Requests(), std::vector<std::string>{});
}

TEST_F(SessionStartE2E, ManifestNotMatchingTheLinkIsTrustedOnYes) {
  const BuiltRuntime built = BuildRuntime({});
  Serve(built);
  const RunResult result = Run(Link(std::string(32, '0')), "", {}, "yes\n", Input::Terminal);
  EXPECT_EQ(result.exitCode, 0) << result.err;
  // Asked on the terminal, never on standard output (a pipe here).
  EXPECT_TRUE(Contains(result.terminal, "old manifest format")) << result.terminal;
  EXPECT_FALSE(Contains(result.out + result.err, "old manifest format"));
  EXPECT_EQ(Requests(), kBothDownloads);
  EXPECT_TRUE(ParseQorcRecord(AwaitFile(Record())).present);
  EXPECT_TRUE(Contains(LogText(), "User decided to launch by trusting site http://127.0.0.1:"));
}

TEST_F(SessionStartE2E, FailedChecksAfterTheDownload) {
  RuntimeSpec spec;
  spec.format = ManifestFormat::SignedVersioned;
  BuiltRuntime badSignature = BuildRuntime(spec);
  badSignature.manifest.replace(badSignature.manifest.find("rt.zip"), 6, "rt.zap");
  badSignature.manifestMd5 = Md5Hex(badSignature.manifest);
  Serve(badSignature);
  RunResult result = Run(Link(badSignature.manifestMd5), QOR_TESTKEY_LAUNCHER);
  EXPECT_EQ(result.exitCode, 5);
  EXPECT_TRUE(Contains(result.err, "failed the Tarnwell signature check")) << result.err;
  EXPECT_EQ(Requests(), std::vector<std::string>{kBothDownloads[0]});

  fs::remove_all(Storage());
  BuiltRuntime badZip = BuildRuntime({});
  badZip.zip += "tail";
  Serve(badZip);
  result = Run(Link(badZip.manifestMd5));
  EXPECT_EQ(result.exitCode, 2);
  EXPECT_TRUE(Contains(result.err, "Fail to download a valid ZIP " + Storage() + "rt.zip"))
      << result.err;
  EXPECT_EQ(Requests(), kBothDownloads);
}

TEST_F(SessionStartE2E, StaleLocalFilesAreDownloadedOnce) {
  const BuiltRuntime built = BuildRuntime({});
  Serve(built);
  fs::create_directories(Storage());
  for (const char* stale : {"rt.xml", "rt.zip"}) {
    fs::remove_all(Storage());
    ASSERT_EQ(Run(Link(built.manifestMd5)).exitCode, 0);
    Requests();
    WriteFile(Storage() + stale, "old");
    EXPECT_EQ(Run(Link(built.manifestMd5)).exitCode, 0) << stale;
    EXPECT_EQ(Requests(), std::vector<std::string>{"GET /qor/packages/" + std::string(stale) +
                                                   "?xsessionid=sid"});
  }
}

TEST_F(SessionStartE2E, DownloadTargetsAndAddresses) {
  const BuiltRuntime built = BuildRuntime({});
  fs::create_directories(Storage() + "rt.xml");
  RunResult result = Run(Link(built.manifestMd5));
  const std::string base = "http://127.0.0.1:" + std::to_string(server_.HttpPort());
  EXPECT_EQ(result.exitCode, 2);
  EXPECT_TRUE(Contains(result.err, "Fail to download XML file! [" + base +
                                       "/qor/packages/rt.xml?xsessionid=sid, " + base +
                                       "/packages/rt.xml?xsessionid=sid] Error code: 23"))
      << result.err;
  EXPECT_EQ(Requests(), std::vector<std::string>{});
  fs::remove_all(Storage());

  Serve(built, "/qorui/packages/");
  result = Run(Link(built.manifestMd5, "qor12", "D"));
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(Requests(), (std::vector<std::string>{"GET /qorui/packages/rt.xml?xsessionid=sid",
                                                  "GET /qorui/packages/rt.zip?xsessionid=sid"}));
  fs::remove_all(Storage());

  Serve(built, "/site/packages/");
  result = Run(Link(built.manifestMd5, "qor12", "H", "&qor_suri=" + base + "/site"));
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(Requests(), (std::vector<std::string>{"GET /site/packages/rt.xml?xsessionid=sid",
                                                  "GET /site/packages/rt.zip?xsessionid=sid"}));

  Settings("\"BinaryStorageFolder\"=\"" + sandbox_.root + "/absent/parent\"\n");
  result = Run(Link(built.manifestMd5));
  EXPECT_EQ(result.exitCode, 2);
  EXPECT_TRUE(Contains(result.err, "Unable to access Binary Storage directory")) << result.err;
}

TEST_F(SessionStartE2E, SitePasswordIsShownOnlyWithDebugVerbose) {
  sandbox_.Secret("s3cretPw");
  const BuiltRuntime built = BuildRuntime({});
  const std::string address = "127.0.0.1:" + std::to_string(server_.HttpPort());
  const std::string link =
      Link(built.manifestMd5, "qor12", "H", "&qor_suri=http://user:s3cretPw@" + address + "/");
  const std::string url = "http://user:%s@" + address + "/packages/rt.xml?xsessionid=sid";
  const auto shown = [&url](const std::string& password) {
    std::string text = url;
    return text.replace(text.find("%s"), 2, password);
  };
  // A folder in the manifest's place: the download fails before any request.
  fs::create_directories(Storage() + "rt.xml");
  for (const bool debug : {false, true}) {
    SCOPED_TRACE(debug ? "-dv" : "plain");
    fs::remove(Storage() + "qorlauncher.log");
    std::vector<std::string> args = {link};
    if (debug) args.insert(args.begin(), "-dv");
    const RunResult result = RunProgram(sandbox_, LauncherPath(Edition::Main64), args, {});
    EXPECT_EQ(result.exitCode, 2);
    const std::string password = debug ? "s3cretPw" : "********";
    const std::string failure = "Fail to download XML file! [" + shown(password) + ", " +
                                shown(password) + "] Error code: 23\n";
    EXPECT_TRUE(Contains(result.err, failure)) << result.err;
    EXPECT_TRUE(Contains(LogText(), failure.substr(0, failure.size() - 1) + "\r\n"));
    for (const std::string& text : {result.out, result.err, LogText()}) {
      EXPECT_EQ(Contains(text, "s3cretPw"), debug) << text;
    }
  }

  // The site in the old-manifest question and its answer.
  fs::remove_all(Storage());
  Serve(built, "/packages/");
  const RunResult result = Run(
      Link(std::string(32, '0'), "qor12", "H", "&qor_suri=http://user:s3cretPw@" + address + "/"));
  EXPECT_EQ(result.exitCode, 5) << result.err;
  EXPECT_TRUE(Contains(result.err, "User decided to exit launch by not trusting site"))
      << result.err;
  EXPECT_TRUE(Contains(LogText(),
                       "User decided to exit launch by not trusting site http://user:"
                       "********@" +
                           address + "\r\n"));
  for (const std::string& text : {result.out, result.err, LogText()}) {
    EXPECT_FALSE(Contains(text, "s3cretPw")) << text;
  }
}

TEST_F(SessionStartE2E, OutsideNamesReachTheLogAndTheConsoleEscaped) {
  // A package whose second entry would end its log line and forge the next one.
  BuiltRuntime forged = BuildRuntime({});
  const std::string zip = ReadFileBytes(QOR_SOURCE_DIR "/tests/fixtures/zip/forged_line.zip");
  forged.manifest.replace(forged.manifest.find(Md5Hex(forged.zip)), 32, Md5Hex(zip));
  forged.zip = zip;
  forged.manifestMd5 = Md5Hex(forged.manifest);
  Serve(forged);
  RunResult result = Run(Link(forged.manifestMd5));
  EXPECT_EQ(result.exitCode, 13) << result.err;
  EXPECT_TRUE(Contains(LogText(), "Refused zip entry: ../\\x0A[00000001::Today] Complete\r\n"));
  EXPECT_FALSE(Contains(LogText(), "] [00000001::Today] Complete"));

  // A package name that would set the terminal's title.
  fs::remove_all(Storage());
  RuntimeSpec spec;
  spec.zipName = "rt\x1b]0;owned\x07.zip";
  const BuiltRuntime titled = BuildRuntime(spec);
  Serve(titled, "/qor/packages/", true, false);
  result = Run(Link(titled.manifestMd5));
  EXPECT_EQ(result.exitCode, 2);
  const std::string failure =
      "Fail to download a valid ZIP " + Storage() + "rt\\x1B]0;owned\\x07.zip for runtime rt";
  EXPECT_TRUE(Contains(result.err, failure)) << result.err;
  EXPECT_TRUE(Contains(LogText(), failure));
  for (const std::string& text : {result.out, result.err, LogText()}) {
    EXPECT_FALSE(Contains(text, "\x1b")) << text;
  }
}

TEST_F(SessionStartE2E, SecureModeOnlyChecksTheInstalledRuntime) {
  RuntimeSpec spec;
  spec.format = ManifestFormat::SignedVersioned;
  const BuiltRuntime built = BuildRuntime(spec);
  Serve(built);
  const std::string install = sandbox_.root + "/install/";
  // Installs the runtime as an installer would: manifest, zip and the unpacked files.
  auto installRuntime = [&] {
    fs::remove_all(install);
    fs::create_directories(install + "rt.zip-cache/lib");
    WriteFile(install + "rt.xml", built.manifest);
    WriteFile(install + "rt.zip", built.zip);
    for (const RuntimeFile& file : spec.files) {
      WriteFile(install + "rt.zip-cache/" + file.path, file.bytes);
      chmod((install + "rt.zip-cache/" + file.path).c_str(), static_cast<mode_t>(file.mode));
    }
  };
  struct Case {
    const char* name;
    std::string scheme;
    std::string setting;
    std::string damage;  // a file below the installation folder, removed or changed
    bool remove;
    int exitCode;
  };
  const Case cases[] = {
      {"qorsr12 link", "qorsr12", "", "", false, 0},
      {"Force", "qor12", "Force", "", false, 0},
      {"DefaultSecure", "qor12", "defaultsecure", "", false, 0},
      {"manifest missing", "qorsr12", "", "rt.xml", true, 2},
      {"zip missing", "qor12", "Force", "rt.zip", true, 2},
      {"manifest tampered", "qorsr12", "", "rt.xml", false, 13},
      {"zip tampered", "qor12", "Force", "rt.zip", false, 13},
      {"file tampered", "qorsr12", "", "rt.zip-cache/lib/data.txt", false, 13},
  };
  for (const Case& c : cases) {
    installRuntime();
    if (!c.damage.empty()) {
      if (c.remove) {
        fs::remove(install + c.damage);
      } else {
        std::ofstream(install + c.damage, std::ios::app) << " ";
      }
    }
    std::string values = "\"INSTALLDIR\"=\"" + install + "\"\n";
    if (!c.setting.empty()) values += "\"SecureLaunchFolderOnly\"=\"" + c.setting + "\"\n";
    Settings(values);
    const RunResult result = Run(Link(built.manifestMd5, c.scheme), QOR_TESTKEY_LAUNCHER);
    EXPECT_EQ(result.exitCode, c.exitCode) << c.name << result.err;
    EXPECT_EQ(Requests(), std::vector<std::string>{}) << c.name;
    EXPECT_EQ(ParseQorcRecord(ClientFile(c.exitCode == 0, Record())).present, c.exitCode == 0)
        << c.name;
    EXPECT_EQ(Contains(result.err, "Secure Launch failure."), c.exitCode != 0) << c.name;
  }
  EXPECT_FALSE(fs::exists(Storage() + "rt.xml"));
}

TEST_F(SessionStartE2E, Compat32EditionHandsTheLinkToItsTwin) {
  const std::string folder = sandbox_.root + "/bin/";
  fs::create_directories(folder);
  fs::copy_file(LauncherPath(Edition::Compat32), folder + "qorlauncherl");
  WriteFile(folder + "qorlauncherl64",
            "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$TWIN_RECORD\"\n"
            "exit 42\n");
  chmod((folder + "qorlauncherl64").c_str(), 0755);
  const std::string link = Link("00");
  const RunResult result =
      RunProgram(sandbox_, folder + "qorlauncherl", {link},
                 {{"QOR_TEST_32ON64", "1"}, {"TWIN_RECORD", sandbox_.tmp + "/twin"}});
  EXPECT_EQ(result.exitCode, 42) << result.err;
  EXPECT_EQ(ReadFileBytes(sandbox_.tmp + "/twin"), "--" + link + "\n");
  EXPECT_EQ(Requests(), std::vector<std::string>{});
}

// The manifest names the program: it starts whatever mode its package gave it, also from a zip
// read without its directory (no modes at all), and a cache unpacked before keeps working.
TEST_F(SessionStartE2E, TheManifestsProgramStartsWhateverModeItsPackageGaveIt) {
  const struct {
    const char* name;
    int qorcMode;
    bool directoryCut;
  } cases[] = {{"not executable in the zip", 0644, false},
               {"zip without its directory", 0755, true}};
  for (const auto& c : cases) {
    fs::remove_all(Storage());
    RuntimeSpec spec;
    spec.files[0].mode = c.qorcMode;
    spec.directoryCut = c.directoryCut;
    const BuiltRuntime built = BuildRuntime(spec);
    Serve(built);
    for (const char* run : {"cold", "warm"}) {
      const RunResult result = Run(Link(built.manifestMd5));
      EXPECT_EQ(result.exitCode, 0) << c.name << run << result.err;
      EXPECT_TRUE(ParseQorcRecord(AwaitFile(Record())).present) << c.name << run;
      struct stat info {};
      ASSERT_EQ(stat((CacheFolder() + "qorc").c_str(), &info), 0);
      EXPECT_EQ(info.st_mode & 0777, 0755u) << c.name << run;
      // The next run meets the cache as an earlier launcher left it.
      chmod((CacheFolder() + "qorc").c_str(), 0644);
    }
  }
}

TEST_F(SessionStartE2E, ClientThatCannotBeStartedEndsWithItsCodeAndSaysWhy) {
  struct Case {
    const char* name;
    std::string launchName;
    std::string qorc;
    int exitCode;
    std::string reason;
  };
  const Case cases[] = {
      {"launch name not in the package", "absent", FakeQorcScript(), 2,
       "The system cannot find the file specified. (2)"},
      {"launch name of a folder", "lib", FakeQorcScript(), 5, "Access is denied. (5)"},
      {"not a program", "qorc", "not a program\n", 193, "The file is not a valid program. (193)"}};
  for (const Case& c : cases) {
    fs::remove_all(Storage());
    RuntimeSpec spec;
    spec.launchName = c.launchName;
    spec.files[0].bytes = c.qorc;
    const BuiltRuntime built = BuildRuntime(spec);
    Serve(built);
    const RunResult result = Run(Link(built.manifestMd5));
    EXPECT_EQ(result.exitCode, c.exitCode) << c.name;
    const std::string reason = "\n" + CacheFolder() + c.launchName + " could not be started: ";
    EXPECT_TRUE(Contains(result.err, reason)) << c.name << result.err;
    EXPECT_TRUE(Contains(result.err, c.reason + ".\n")) << c.name << result.err;
    EXPECT_TRUE(Contains(LogText(), "qorc could not be started. create process result = " +
                                        std::to_string(c.exitCode)))
        << c.name;
  }
}

TEST_F(SessionStartE2E, ChangedCachedFileIsRepairedAndAMisdescribedPackageRefused) {
  const BuiltRuntime built = BuildRuntime({});
  Serve(built);
  ASSERT_EQ(Run(Link(built.manifestMd5)).exitCode, 0);
  ParseQorcRecord(AwaitFile(Record()));
  Requests();
  WriteFile(CacheFolder() + "lib/data.txt", "changed");
  EXPECT_EQ(Run(Link(built.manifestMd5)).exitCode, 0);
  // The client of this run must not write its record into the next one's.
  EXPECT_TRUE(ParseQorcRecord(AwaitFile(Record())).present);
  EXPECT_EQ(ReadFileBytes(CacheFolder() + "lib/data.txt"), "runtime data\n");
  EXPECT_TRUE(Contains(
      LogText(), "Removing runtime file " + CacheFolder() + "lib/data.txt that failed its check"));
  EXPECT_EQ(Requests(), std::vector<std::string>{});

  fs::remove_all(Storage());
  RuntimeSpec spec;
  spec.misdescribed = {"lib/data.txt"};
  const BuiltRuntime misdescribed = BuildRuntime(spec);
  Serve(misdescribed);
  const RunResult result = Run(Link(misdescribed.manifestMd5));
  EXPECT_EQ(result.exitCode, 13);
  EXPECT_TRUE(Contains(
      result.err, "Fail to validate the runtime files in " + CacheFolder() + " for runtime rt"))
      << result.err;
  EXPECT_FALSE(ParseQorcRecord(ReadFileBytes(Record())).present);
}

TEST_F(SessionStartE2E, NothingIsWrittenOrStartedOutsideTheStorageFolder) {
  const BuiltRuntime built = BuildRuntime({});
  Serve(built);
  const std::string link = Link(built.manifestMd5);
  RunResult result = Run(link.substr(0, link.find("&requires=rt")) + "&requires=../x" +
                         link.substr(link.find("&requires=rt") + 12));
  EXPECT_EQ(result.exitCode, 87);
  EXPECT_EQ(Requests(), std::vector<std::string>{});

  RuntimeSpec spec;
  spec.files.push_back({"../outside", "x", 0755});
  const BuiltRuntime climbing = BuildRuntime(spec);
  Serve(climbing);
  result = Run(Link(climbing.manifestMd5));
  // The manifest does not load: matching the link does not make it one.
  EXPECT_EQ(result.exitCode, 2) << result.err;
  EXPECT_TRUE(Contains(result.err, "Malformed - unsafe path ../outside\n")) << result.err;
  EXPECT_EQ(Requests(), std::vector<std::string>{"GET /qor/packages/rt.xml?xsessionid=sid"});
  EXPECT_FALSE(fs::exists(sandbox_.home + "/.qorc-webcache/outside"));
  EXPECT_FALSE(fs::exists(Storage() + "rt.zip-cache"));
  EXPECT_FALSE(ParseQorcRecord(ReadFileBytes(Record())).present);
}

TEST_F(SessionStartE2E, LinksAndAFifoAtTheDownloadNamesAreReplacedNeverFollowed) {
  const BuiltRuntime built = BuildRuntime({});
  Serve(built);
  struct Case {
    const char* name;     // in the storage folder
    const char* planted;  // a link to this name in the outside folder, or a FIFO for nullptr
  };
  const Case cases[] = {
      {"rt.xml", "victim"}, {"rt.xml", "created"}, {"rt.xml", nullptr},
      {"rt.zip", "victim"}, {"rt.zip", "created"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + (c.planted ? c.planted : "FIFO"));
    fs::remove_all(Storage());
    fs::create_directories(Storage());
    MakeOutside();
    const std::string at = Storage() + c.name;
    if (c.planted != nullptr) {
      fs::create_symlink(Outside() + c.planted, at);
    } else {
      ASSERT_EQ(mkfifo(at.c_str(), 0600), 0);
    }
    const RunResult result = Run(Link(built.manifestMd5));
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(Requests(), kBothDownloads);
    EXPECT_TRUE(ParseQorcRecord(AwaitFile(Record())).present);
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(at)));
    ExpectOutsideUntouched();
  }
}

TEST_F(SessionStartE2E, LinksInTheCacheAreRemovedAndTheRuntimeExtractedAgain) {
  const BuiltRuntime built = BuildRuntime({});
  Serve(built);
  struct Case {
    const char* name;
    const char* link;    // below the storage folder, pointing to the outside folder
    bool warm;           // planted after a first good run
    const char* logged;  // the log says this, then the storage folder, then `loggedAfter`
    const char* loggedAfter;
  };
  const Case cases[] = {
      {"cache folder", "rt.zip-cache", false, "Removed a link in place of the folder ",
       "rt.zip-cache"},
      {"cache folder, warm", "rt.zip-cache", true, "Removed a link in place of the folder ",
       "rt.zip-cache"},
      {"folder below the cache", "rt.zip-cache/lib", true, "Removing runtime file ",
       "rt.zip-cache/lib/data.txt that failed its check"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(Storage());
    fs::create_directories(Storage());
    if (c.warm) {
      ASSERT_EQ(Run(Link(built.manifestMd5)).exitCode, 0);
      ParseQorcRecord(AwaitFile(Record()));
      fs::remove_all(Storage() + c.link);
    }
    MakeOutside();
    WriteFile(Outside() + "data.txt", "other data\n");
    fs::create_directory_symlink(Outside(), Storage() + c.link);
    const RunResult result = Run(Link(built.manifestMd5));
    EXPECT_EQ(result.exitCode, 0) << result.err;
    const QorcRecord client = ParseQorcRecord(AwaitFile(Record()));
    EXPECT_TRUE(client.present);
    EXPECT_EQ(client.folder, Storage() + "rt.zip-cache");
    EXPECT_TRUE(fs::is_directory(fs::symlink_status(Storage() + c.link)));
    EXPECT_EQ(ReadFileBytes(CacheFolder() + "lib/data.txt"), "runtime data\n");
    EXPECT_TRUE(Contains(LogText(), c.logged + Storage() + c.loggedAfter)) << LogText();
    EXPECT_EQ(ReadFileBytes(Outside() + "victim"), "victim");
    EXPECT_EQ(ReadFileBytes(Outside() + "data.txt"), "other data\n");
    EXPECT_EQ(std::distance(fs::directory_iterator(Outside()), fs::directory_iterator()), 2);
  }
}

TEST_F(SessionStartE2E, AKillDuringExtractionLeavesNoHalfWrittenFile) {
  RuntimeSpec spec;
  // Not in the manifest: no check would ever find it damaged.
  spec.unlisted = {{"notes.bin", std::string(300000, 'n'), 0644}};
  const BuiltRuntime built = BuildRuntime(spec);
  Serve(built);
  for (const bool named : {false, true}) {
    SCOPED_TRACE(named ? "named private files" : "unnamed private files");
    fs::remove_all(Storage());
    EnvList env;
    if (named) env.emplace_back("QOR_TEST_NO_TMPFILE", "1");
    EnvList paused = env;
    const std::string marker = sandbox_.tmp + "/paused";
    fs::remove(marker);
    paused.emplace_back("QOR_TEST_PAUSE", "extract:notes.bin:end:" + marker);
    paused.emplace_back("QORC_FAKE_RECORD", Record());
    fs::remove(Record());
    // Killed with every byte written but the file not yet named.
    const RunResult killed = RunProgramUntil(
        sandbox_, LauncherPath(Edition::Main64), {Link(built.manifestMd5)},
        [&] { return fs::exists(marker); }, paused);
    EXPECT_EQ(killed.signal, SIGKILL);
    EXPECT_FALSE(fs::exists(CacheFolder() + "notes.bin"));
    EXPECT_FALSE(ParseQorcRecord(ReadFileBytes(Record())).present);

    const RunResult healthy = Run(Link(built.manifestMd5), "", env);
    EXPECT_EQ(healthy.exitCode, 0) << healthy.err;
    EXPECT_TRUE(ParseQorcRecord(AwaitFile(Record())).present);
    EXPECT_EQ(ReadFileBytes(CacheFolder() + "notes.bin"), spec.unlisted[0].bytes);
  }
}

TEST_F(SessionStartE2E, AFailedTransferLeavesNoPartialFileAndSaysWhy) {
  const BuiltRuntime built = BuildRuntime({});
  const std::string served = sandbox_.root + "/served/";
  fs::create_directories(served);
  WriteFile(served + "rt.xml", built.manifest);
  WriteFile(served + "rt.zip", built.zip);
  // A manifest one byte past the bound, declared or sent in chunks.
  std::string oversized = built.manifest;
  oversized.insert(oversized.find("</qormanifest>"), (16 << 20) + 1 - oversized.size(), ' ');
  WriteFile(served + "big.xml", oversized);
  const std::string xml = "\"/qor/packages/rt.xml\": {\"default\": ";
  const std::string zip = "\"/qor/packages/rt.zip\": {\"default\": ";
  const std::string file = "{\"body_file\": \"" + served;
  const std::string port = std::to_string(server_.HttpPort());
  const std::string manifestFailure =
      "Fail to download XML file! [http://127.0.0.1:" + port +
      "/qor/packages/rt.xml?xsessionid=sid, http://127.0.0.1:" + port +
      "/packages/rt.xml?xsessionid=sid] Error code: 63";
  struct Case {
    const char* name;
    std::string script;
    int result;  // the transfer's
    const char* file;
    std::string failure;  // the failure text's line
    const char* cause;
  };
  const char* kShort = "transfer closed with 1000 bytes remaining to read. (18).";
  const char* kLarge =
      "The download is larger than 16777216 bytes, the most this file may hold; not kept.";
  const Case cases[] = {
      {"zip shorter than declared",
       "{" + xml + file + "rt.xml\"}}, " + zip + file +
           "rt.zip\", \"content_length\": " + std::to_string(built.zip.size() + 1000) + "}}}",
       18, "rt.zip", "Fail to download a valid ZIP " + Storage() + "rt.zip for runtime rt", kShort},
      {"manifest past its bound", "{" + xml + file + "big.xml\"}}}", 63, "rt.xml", manifestFailure,
       kLarge},
      {"chunked manifest past its bound", "{" + xml + file + "big.xml\", \"chunked\": true}}}", 63,
       "rt.xml", manifestFailure, kLarge},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(Storage());
    ASSERT_TRUE(server_.Load(c.script));
    const RunResult result = Run(Link(built.manifestMd5));
    EXPECT_EQ(result.exitCode, 2);
    const std::string target = Storage() + c.file;
    EXPECT_TRUE(Contains(result.err, c.failure + "\n" + c.cause + "\n")) << result.err;
    const std::string log = LogText();
    EXPECT_TRUE(Contains(
        log, "Download to " + target + " failed (" + std::to_string(c.result) + "): " + c.cause))
        << log;
    // The cause follows the failure text as a line of its own.
    const size_t failure = log.find(c.failure + "\r\n");
    ASSERT_NE(failure, std::string::npos) << log;
    const size_t next = log.find("] ", log.find("\r\n", failure));
    EXPECT_EQ(log.substr(next + 2, log.find("\r\n", next) - next - 2), c.cause);
    EXPECT_FALSE(fs::exists(target));
    for (const auto& entry : fs::directory_iterator(Storage())) {
      EXPECT_FALSE(entry.path().filename().string().starts_with(".qorpart")) << entry.path();
    }
    EXPECT_FALSE(ParseQorcRecord(ReadFileBytes(Record())).present);
    ExpectHealthyRunStartsTheClient(built);
  }
}

}  // namespace
}  // namespace qortest
