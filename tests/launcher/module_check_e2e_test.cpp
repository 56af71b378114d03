// The module check end to end: a foreign shared object preloaded into the launcher stops it
// with 5 unless the launcher key approves it, and one a library's configuration names later is
// never loaded; the 32-bit edition does not check.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/fixture_server.h"
#include "tests/support/sandbox.h"
#include "tests/support/utf16_text.h"

namespace {

namespace fs = std::filesystem;
using qortest::Edition;

constexpr const char* kRefusal =
    "QOR Client Launcher cannot start because of a fatal security issue.  The following DLL is "
    "not eligible to be loaded because it is not located in System folder.\n";
constexpr const char* kVersionLine = "Velantis Client Launcher Version 12.5.4.9877\n";
constexpr const char* kLauncherKey = "[HKEY_LOCAL_MACHINE\\Software\\Halcyra\\QOR\\QOR Launcher";

// A sandbox holding a copy of the probe in plugins-x/; each run preloads it.
class ModuleCheckEndToEnd : public testing::Test {
 protected:
  void SetUp() override {
    folder = fs::canonical(sandbox.root).string() + "/plugins-x";
    for (const char* trusted : {"/usr/", "/opt/"}) {
      if (folder.rfind(trusted, 0) == 0) GTEST_SKIP() << "the sandbox lies under " << trusted;
    }
    fs::create_directory(folder);
    probe = folder + "/probe.so";
    fs::copy_file(QOR_MODULE_PROBE, probe);
    marker = sandbox.root + "/probe-loaded";
  }

  // Runs the edition preloading the probe (or loading it through `variable`); the marker shows
  // that the probe was loaded.
  qortest::RunResult Run(Edition edition, const std::vector<std::string>& args,
                         const std::string& variable = "LD_PRELOAD") {
    fs::remove(marker);
    // A preloaded object comes before the sanitizer runtime, which would refuse to start.
    const char* asan = std::getenv("ASAN_OPTIONS");
    const std::string asanOptions =
        (asan != nullptr && *asan != '\0' ? std::string(asan) + ":" : "") +
        "verify_asan_link_order=0";
    const qortest::RunResult result = qortest::RunLauncher(
        sandbox, edition, args,
        {{variable, probe}, {"QOR_PROBE_MARKER", marker}, {"ASAN_OPTIONS", asanOptions}});
    EXPECT_TRUE(fs::exists(marker)) << "the probe was loaded";
    return result;
  }

  // The launcher key with its subkey `sub` holding the one value name `name`.
  void Approve(const std::string& sub, const std::string& name) {
    qortest::WriteLauncherSettings(
        sandbox, std::string(kLauncherKey) + "\\" + sub + "]\n\"" + name + "\"=\"\"\n");
  }

  qortest::Sandbox sandbox;
  std::string folder;
  std::string probe;
  std::string marker;
};

TEST_F(ModuleCheckEndToEnd, UnlistedModuleStopsTheRunBeforeAnythingElse) {
  const auto before = sandbox.ListAll();
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{}, std::vector<std::string>{"-version"}}) {
    const qortest::RunResult result = Run(Edition::Main64, args);
    EXPECT_EQ(result.exitCode, 5);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, kRefusal + probe + "\n");
    std::vector<std::string> after = sandbox.ListAll();
    std::erase(after, "probe-loaded");
    EXPECT_EQ(after, before) << "no log, no folder";
  }
}

// An auditing library lives outside the loader's list of the program's libraries.
TEST_F(ModuleCheckEndToEnd, AuditingLibraryStopsTheRunToo) {
  const qortest::RunResult result = Run(Edition::Main64, {"-version"}, "LD_AUDIT");
  EXPECT_EQ(result.exitCode, 5);
  EXPECT_EQ(result.err, kRefusal + probe + "\n");
}

TEST_F(ModuleCheckEndToEnd, ControlCharactersOfThePathArePrintedEscaped) {
  const std::string named = folder + "/pro\x1b[2Jbe.so";
  fs::rename(probe, named);
  probe = named;
  const qortest::RunResult result = Run(Edition::Main64, {"-version"});
  EXPECT_EQ(result.exitCode, 5);
  EXPECT_EQ(result.err, kRefusal + folder + "/pro\\x1B[2Jbe.so\n");
}

TEST_F(ModuleCheckEndToEnd, ApprovedFolderOrKnownPathLetsTheRunGoOn) {
  const struct {
    const char* sub;
    std::string name;
    int exitCode;
  } cases[] = {
      {"ApprovedDLLPaths", folder, 0},
      {"KnownDLLs", probe, 0},
      {"ApprovedDLLPaths", folder.substr(0, folder.size() - 2), 5},
  };
  for (const auto& c : cases) {
    Approve(c.sub, c.name);
    const qortest::RunResult result = Run(Edition::Main64, {"-version"});
    EXPECT_EQ(result.exitCode, c.exitCode) << c.name;
    EXPECT_EQ(result.out, c.exitCode == 0 ? kVersionLine : "") << c.name;
    EXPECT_EQ(result.err, c.exitCode == 0 ? "" : kRefusal + probe + "\n") << c.name;
  }
}

TEST_F(ModuleCheckEndToEnd, CompatEditionDoesNotCheck) {
  const qortest::RunResult result = Run(Edition::Compat32, {"-version"});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.out, kVersionLine);
}

void WriteText(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// Libraries that the HTTP library's configuration names, which no loader variable shows: each is
// judged as it loads, and one outside the trusted folders never runs.
TEST_F(ModuleCheckEndToEnd, LibraryNamedByConfigurationIsRefusedBeforeItRuns) {
  qortest::FixtureServer server;
  ASSERT_TRUE(server.Ready());
  // The launch path demands Negotiate, which sets the security library's mechanisms up.
  ASSERT_TRUE(server.Load(R"({"/qor/api/v2/sessions/launch/P": {"negotiate": true}})"));
  const std::string url = "http://127.0.0.1:" + std::to_string(server.HttpPort());
  const std::string evil = folder + "/evil.so";
  fs::rename(probe, evil);
  WriteText(folder + "/openssl.cnf",
            "openssl_conf = init\n[init]\nproviders = providers\n[providers]\nevil = evil\n"
            "[evil]\nmodule = " +
                evil + "\nactivate = 1\n");
  WriteText(folder + "/mech", "evilmech 1.2.840.999999.1 " + evil + "\n");
  const struct {
    std::string name;
    std::string variable;
    std::string value;
    std::vector<std::string> args;
  } cases[] = {
      {"an OpenSSL provider",
       "OPENSSL_CONF",
       folder + "/openssl.cnf",
       {"-action", "serverlauncherversion", "-url", url}},
      {"a GSS-API mechanism",
       "GSS_MECH_CONFIG",
       folder + "/mech",
       {"-action", "launch", "-url", url, "-profileid", "P", "-k"}},
  };
  const std::string log = sandbox.home + "/.qorc-webcache/qorlauncher.log";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(marker);
    fs::remove(log);
    const qortest::RunResult result = qortest::RunLauncher(
        sandbox, Edition::Main64, c.args, {{c.variable, c.value}, {"QOR_PROBE_MARKER", marker}});
    EXPECT_EQ(result.exitCode, 5) << result.err;
    EXPECT_FALSE(fs::exists(marker)) << "the planted library ran";
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, kRefusal + evil + "\n");
    const std::string logText = qortest::AsciiOfUtf16Le(qortest::ReadFileBytes(log));
    // The refusal's two lines, each after the log's line prefix.
    EXPECT_NE(logText.find("not located in System folder.\r\n"), std::string::npos) << logText;
    EXPECT_NE(logText.find("] " + evil + "\r\n"), std::string::npos) << logText;
  }
  // The 32-bit edition judges no later load either.
  fs::remove(marker);
  qortest::RunLauncher(sandbox, Edition::Compat32, cases[0].args,
                       {{cases[0].variable, cases[0].value}, {"QOR_PROBE_MARKER", marker}});
  EXPECT_TRUE(fs::exists(marker)) << "the 32-bit edition loaded the provider";
}

}  // namespace
