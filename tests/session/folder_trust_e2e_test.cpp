// Folders another user could change are refused before anything is read from or written to
// them: the configuration folder, the binary storage folder and a runtime's cache folder. A
// root-owned read-only installation folder is accepted.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/fixture_server.h"
#include "tests/support/probe_record.h"
#include "tests/support/runtime_fixture.h"
#include "tests/support/sandbox.h"
#include "tests/support/sandbox_files.h"
#include "tests/support/test_signing.h"
#include "tests/support/utf16_text.h"

namespace qortest {
namespace {

namespace fs = std::filesystem;

constexpr uid_t kNobody = 65534;

// One refused folder: how it is set up and what the run may have done before refusing it.
struct Refusal {
  const char* name;
  std::string settings;  // launcher values of the machine hive; "<root>" stands for the sandbox
  std::string folder;    // the refused folder, below the sandbox
  mode_t mode;
  bool foreign;     // owned by nobody rather than by the running user
  bool linkRun;     // a launch link, else -startverboselogging
  bool logged;      // the log lies elsewhere and holds the refusal
  size_t requests;  // made before the refusal
  std::string why;  // what the refusal names
};

class FolderTrustE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server_.Ready());
    built_ = BuildRuntime({});
  }

  // Serves the runtime afresh, with no request recorded yet.
  void Serve() {
    ASSERT_TRUE(server_.Reset());
    ASSERT_TRUE(server_.Load(
        "{\"/qor/packages/rt.xml\": {\"default\": {\"status\": 200, \"body_b64\": \"" +
        Base64(built_.manifest) +
        "\"}}, \"/qor/packages/rt.zip\": {\"default\": {\"status\": 200, \"body_b64\": \"" +
        Base64(built_.zip) + "\"}}}"));
  }

  std::string Link() const {
    return "qor12://127.0.0.1:" + std::to_string(server_.HttpPort()) +
           "/launch?param1=x&param2=" + built_.manifestMd5 +
           "&requires=rt&protocol=H/user/token/login/sid";
  }

  std::string Root(std::string text) const {
    for (size_t at = text.find("<root>"); at != std::string::npos; at = text.find("<root>")) {
      text.replace(at, 6, sandbox_.root);
    }
    return text;
  }

  void Settings(const std::string& values) const {
    qortest::WriteLauncherSettings(sandbox_, Root(values));
  }

  void ExpectRefused(const Refusal& c) {
    SCOPED_TRACE(c.name);
    const std::string folder = Root(c.folder);
    fs::create_directories(folder);
    ASSERT_EQ(chmod(folder.c_str(), c.mode), 0);
    if (c.foreign) {
      ASSERT_EQ(chown(folder.c_str(), kNobody, kNobody), 0);
    }
    // The home storage of an earlier case must not stand in for what this one logs.
    fs::remove_all(sandbox_.home + "/.qorc-webcache/qorlauncher.log");
    Settings(c.settings);
    Serve();
    const std::string record = sandbox_.tmp + "/record";
    const RunResult result =
        RunLauncher(sandbox_, Edition::Main64, {c.linkRun ? Link() : "-startverboselogging"},
                    {{"QORC_FAKE_RECORD", record}});
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_EQ(result.err, "Refusing to use " + folder + ": " + c.why + ".\n");
    EXPECT_TRUE(fs::is_empty(folder)) << "nothing may be written in the refused folder";
    EXPECT_EQ(server_.Requests().size(), c.requests);
    EXPECT_FALSE(ParseQorcRecord(ReadFileBytes(record)).present);
    const std::vector<std::string> holding = FilesHolding(sandbox_, "Refusing to use");
    if (c.logged) {
      EXPECT_EQ(holding, std::vector<std::string>{"home/.qorc-webcache/qorlauncher.log"});
    } else {
      EXPECT_EQ(holding, std::vector<std::string>{});
    }
  }

  Sandbox sandbox_;
  FixtureServer server_;
  BuiltRuntime built_;
};

TEST_F(FolderTrustE2E, FoldersWritableByOthersAreRefused) {
  const Refusal cases[] = {
      {"binary storage folder writable by its group", "\"BinaryStorageFolder\"=\"<root>/store\"\n",
       "<root>/store", 0770, false, true, true, 0, "it is writable by its group (mode 0770)"},
      {"configuration folder writable by others", "\"ConfigStorageFolder\"=\"<root>/cfg\"\n",
       "<root>/cfg/.qorc-webcache", 0703, false, false, false, 0,
       "it is writable by others (mode 0703)"},
      {"cache folder writable by its group", "", "<root>/home/.qorc-webcache/rt.zip-cache", 0775,
       false, true, true, 2, "it is writable by its group (mode 0775)"},
  };
  for (const Refusal& c : cases) ExpectRefused(c);
}

TEST_F(FolderTrustE2E, FoldersOfAnotherUserAreRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "giving a folder to another user needs root";
  const Refusal cases[] = {
      {"binary storage folder of another user", "\"BinaryStorageFolder\"=\"<root>/store\"\n",
       "<root>/store", 0755, true, true, true, 0, "it is owned by another user (uid 65534)"},
      {"configuration folder of another user", "\"ConfigStorageFolder\"=\"<root>/cfg\"\n",
       "<root>/cfg/.qorc-webcache", 0700, true, true, false, 0,
       "it is owned by another user (uid 65534)"},
  };
  for (const Refusal& c : cases) ExpectRefused(c);
}

TEST_F(FolderTrustE2E, ReadOnlyInstallationFolderOfRootIsUsed) {
  // Root's when the tests run as root (as in CI), else the running user's: both pass.
  const std::string install = sandbox_.root + "/install/";
  fs::create_directories(install + "rt.zip-cache/lib");
  WriteFile(install + "rt.xml", built_.manifest);
  WriteFile(install + "rt.zip", built_.zip);
  for (const RuntimeFile& file : RuntimeSpec::DefaultFiles()) {
    WriteFile(install + "rt.zip-cache/" + file.path, file.bytes);
    chmod((install + "rt.zip-cache/" + file.path).c_str(), static_cast<mode_t>(file.mode));
  }
  for (const char* folder : {"rt.zip-cache/lib", "rt.zip-cache", ""}) {
    ASSERT_EQ(chmod((install + folder).c_str(), 0555), 0);
  }
  Serve();
  Settings("\"INSTALLDIR\"=\"" + install + "\"\n\"SecureLaunchFolderOnly\"=\"Force\"\n");
  const std::string record = sandbox_.tmp + "/record";
  const RunResult result =
      RunLauncher(sandbox_, Edition::Main64, {Link()}, {{"QORC_FAKE_RECORD", record}});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_TRUE(ParseQorcRecord(AwaitFile(record)).present);
  EXPECT_EQ(server_.Requests().size(), 0u);
}

TEST_F(FolderTrustE2E, SharedParentHoldsAFolderPerUserThroughUser) {
  for (const std::string user : {"alice", "bob"}) {
    const std::string own = sandbox_.root + "/srv/qor/" + user;
    fs::create_directories(own);
    Settings("\"ConfigStorageFolder\"=\"<root>/srv/qor/%USER%\"\n");
    const RunResult result =
        RunLauncher(sandbox_, Edition::Main64, {"-startverboselogging"}, {{"USER", user}});
    EXPECT_EQ(result.exitCode, 0) << user << result.err;
    EXPECT_TRUE(fs::exists(own + "/.qorc-webcache/.qorlauncher-verbose")) << user;
  }
}

}  // namespace
}  // namespace qortest
