// Package downloads end: a runtime zip or launcher package body that passes its ceiling (lowered
// through the test hook) or would leave less free space than extraction keeps stops, ends the
// run as a full disk does with the bound named, and leaves no file; one of exactly the ceiling
// is kept and used.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/test_hooks.h"
#include "tests/support/fixture_server.h"
#include "tests/support/probe_record.h"
#include "tests/support/runtime_fixture.h"
#include "tests/support/sandbox.h"
#include "tests/support/scoped_env.h"
#include "tests/support/test_signing.h"

namespace qortest {
namespace {

namespace fs = std::filesystem;

constexpr char kVersion[] = "99.1.2.3";
constexpr char kPackage[] = "qorlauncher-99.1.2.3-linux-all.zip";

class PackageBoundsE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server_.Ready());
    WriteFile(Served() + "rt.xml", runtime_.manifest);
    WriteFile(Served() + "rt.zip", runtime_.zip);
    WriteFile(Served() + kPackage, launcher_);
  }

  std::string Served() const { return sandbox_.root + "/served-"; }
  std::string Storage() const { return sandbox_.home + "/.qorc-webcache/"; }
  std::string Record() const { return sandbox_.tmp + "/record"; }
  std::string Port() const { return std::to_string(server_.HttpPort()); }

  // Both packages served whole, but for `package`, which gets `reply`.
  void Serve(const std::string& package, const std::string& reply) {
    std::string routes =
        "{\"/qor/packages/rt.xml\": {\"default\": {\"body_file\": \"" + Served() + "rt.xml\"}}";
    for (const std::string& path : {std::string("rt.zip"), "launcher/" + std::string(kPackage)}) {
      const std::string name = path.substr(path.rfind('/') + 1);
      routes += ", \"/qor/packages/" + path + "\": {\"default\": " +
                (name == package ? reply : "{\"body_file\": \"" + Served() + name + "\"}") + "}";
    }
    ASSERT_TRUE(server_.Load(routes + "}"));
  }

  // The files left in the storage folder, log and locks aside.
  std::vector<std::string> StorageFiles() const {
    std::vector<std::string> found;
    if (!fs::exists(Storage())) return found;
    for (const auto& entry : fs::recursive_directory_iterator(Storage())) {
      const std::string name = entry.path().filename();
      if (entry.is_directory() || name == "qorlauncher.log" || name.ends_with(".lock")) continue;
      found.push_back(name);
    }
    return found;
  }

  const BuiltRuntime runtime_ = BuildRuntime({});
  const std::string launcher_ = BuildRuntime(LauncherPackageSpec(kVersion)).zip;
  Sandbox sandbox_;
  FixtureServer server_;
};

TEST_F(PackageBoundsE2E, BodiesPastTheirBoundsEndTheRunAndLeaveNoFile) {
  ScopedEnv probe;
  probe.Set("QOR_TEST_PACKAGE_MAX_BYTES", "1");
  if (!platform::TestHook(L"PACKAGE_MAX_BYTES")) GTEST_SKIP() << "needs QOR_TEST_HOOKS";
  const std::string launchLink = "qor12://127.0.0.1:" + Port() +
                                 "/launch?param1=x&param2=" + runtime_.manifestMd5 +
                                 "&requires=rt&protocol=H/user/token/login/sid";
  // A link that requires another launcher version has its package fetched and run.
  const std::string updateLink =
      "qor12://127.0.0.1:" + Port() + "/verify?version=" + kVersion + "&protocol=H/u/t";
  const std::string endless = R"({"endless": true})";
  const std::string mib = std::to_string(1 << 20);
  const std::string over =
      "The download is larger than " + mib + " bytes, the most this file may hold; not kept.\n";
  const std::string floor =
      "There is not enough space on the disk. The download stopped to keep 67108864 bytes free "
      "in " +
      Storage() + " (67108864 bytes free).\n";
  const std::string zipFailure = "Fail to download ZIP file! [http://127.0.0.1:" + Port() +
                                 "/qor/packages/rt.zip?xsessionid=sid, ";
  const std::string launcherFailure = "Fail to download QOR Launcher package file! [";
  struct Case {
    const char* name;
    bool zip;             // the runtime zip, else the launcher package
    const char* package;  // the one whose reply is scripted
    std::string reply;
    EnvList env;
    int exitCode;
    std::vector<std::string> said;  // parts of standard error, in order; none for a success
  };
  const Case cases[] = {
      {"endless zip",
       true,
       "rt.zip",
       endless,
       {{"QOR_TEST_PACKAGE_MAX_BYTES", mib}},
       2,
       {zipFailure, "] Error code: 63\n" + over}},
      {"endless launcher package",
       false,
       kPackage,
       endless,
       {{"QOR_TEST_PACKAGE_MAX_BYTES", mib}},
       63,
       {launcherFailure, "] Error code: 63\n" + over}},
      {"zip declared one byte past the ceiling",
       true,
       "rt.zip",
       R"({"body_file": ")" + Served() + "rt.zip\"}",
       {{"QOR_TEST_PACKAGE_MAX_BYTES", std::to_string(runtime_.zip.size() - 1)}},
       2,
       {zipFailure, "] Error code: 63\nThe download is larger than " +
                        std::to_string(runtime_.zip.size() - 1) + " bytes"}},
      {"zip of exactly the ceiling",
       true,
       "",
       "",
       {{"QOR_TEST_PACKAGE_MAX_BYTES", std::to_string(runtime_.zip.size())}},
       0,
       {}},
      {"launcher package of exactly the ceiling",
       false,
       "",
       "",
       {{"QOR_TEST_PACKAGE_MAX_BYTES", std::to_string(launcher_.size())}},
       42,
       {}},
      {"zip below the free-space floor",
       true,
       "",
       "",
       {{"QOR_TEST_FREE_SPACE_MB", "64"}},
       2,
       {zipFailure, "] Error code: 23\n" + floor}},
      {"launcher package below the free-space floor",
       false,
       "",
       "",
       {{"QOR_TEST_FREE_SPACE_MB", "64"}},
       23,
       {launcherFailure, "] Error code: 23\n" + floor}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(Storage());
    fs::remove(Record());
    Serve(c.package, c.reply);
    EnvList env = c.env;
    // Private files get names, so that one left behind would be seen.
    env.insert(env.end(), {{"QOR_TEST_NO_TMPFILE", "1"},
                           {"QORC_FAKE_RECORD", Record()},
                           {"PROBE_RECORD", Record()},
                           {"PROBE_EXIT", "42"}});
    const RunResult result =
        RunProgram(sandbox_, QOR_TESTKEY_LAUNCHER, {c.zip ? launchLink : updateLink}, env);
    EXPECT_EQ(result.exitCode, c.exitCode) << result.out << result.err;
    EXPECT_FALSE(result.timedOut);
    size_t at = 0;
    for (const std::string& part : c.said) {
      at = result.err.find(part, at);
      EXPECT_NE(at, std::string::npos) << part << "\n" << result.err;
      if (at == std::string::npos) break;
    }
    const std::string kept = c.zip ? "rt.zip" : kPackage;
    const std::vector<std::string> files = StorageFiles();
    if (c.exitCode == 0 || c.exitCode == 42) {
      EXPECT_EQ(ReadFileBytes(Storage() + kept), c.zip ? runtime_.zip : launcher_);
      // The client is not waited for; the launcher is.
      EXPECT_FALSE(AwaitFile(Record()).empty());
    } else {
      EXPECT_FALSE(fs::exists(Record()));
      for (const std::string& name : files) {
        EXPECT_NE(name, kept);
        EXPECT_EQ(name.find(".qorpart"), std::string::npos) << name;
        EXPECT_FALSE(name.ends_with(".downloaderror")) << name;
      }
    }
  }
}

}  // namespace
}  // namespace qortest
