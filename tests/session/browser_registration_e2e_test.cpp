// -register run by the launcher: its exit codes, then against the browsers themselves, which
// create their files, read the launcher's changes and run on with them.
#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "tests/support/sandbox.h"

namespace qortest {
namespace {

namespace fs = std::filesystem;

// A minimal profiles.ini naming one default profile in "p.default", the folder that ExitCodes
// creates.
const std::string kProfilesIni = "[Profile0]\nName=default\nPath=p.default\nDefault=1\n";

// Creates the parent folders and replaces any earlier content.
void WriteFile(const std::string& path, const std::string& bytes) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Each of the four nodes must appear word for word, so the attribute order and spacing must match
// exactly; the same RDF laid out differently fails.
bool HoldsOurNodes(const std::string& rdf) {
  for (const char* node :
       {"<RDF:li RDF:resource=\"urn:scheme:qor12\"/>",
        "<RDF:Description RDF:about=\"urn:scheme:handler:qor12\" NC:useSystemDefault=\"true\" "
        "NC:alwaysAsk=\"false\"/>",
        "<RDF:Description RDF:about=\"urn:scheme:qor12\" NC:value=\"qor12\">",
        "<NC:handlerProp RDF:resource=\"urn:scheme:handler:qor12\"/>"}) {
    if (rdf.find(node) == std::string::npos) return false;
  }
  return true;
}

TEST(RegisterE2E, ExitCodes) {
  struct Case {
    const char* name;
    bool profiles;
    const char* localState;  // null: none; "fifo": a FIFO
    int exitCode;
  };
  // Exit 0 needs the profiles.ini browser. A Local State file alone gives 1, and so does a FIFO
  // Local State even when profiles exist.
  const Case cases[] = {
      {"no browser", false, nullptr, 1},           {"Firefox only", true, nullptr, 0},
      {"Chromium only", false, "{}", 1},           {"both", true, "{}", 0},
      {"Local State unreadable", true, "fifo", 1},
  };
  for (const Case& c : cases) {
    Sandbox sandbox;
    const std::string state = sandbox.config + "/chromium/Local State";
    if (c.profiles) {
      WriteFile(sandbox.config + "/mozilla/firefox/profiles.ini", kProfilesIni);
      fs::create_directories(sandbox.config + "/mozilla/firefox/p.default");
    }
    // A FIFO takes the place of Local State, so the launcher finds a path that is there but is not
    // a regular file.
    if (c.localState && std::string(c.localState) == "fifo") {
      fs::create_directories(sandbox.config + "/chromium");
      ASSERT_EQ(mkfifo(state.c_str(), 0600), 0);
    } else if (c.localState) {
      WriteFile(state, c.localState);
    }
    const RunResult result = RunLauncher(sandbox, Edition::Main64, {"-register"});
    EXPECT_EQ(result.exitCode, c.exitCode) << c.name;
    EXPECT_EQ(result.out, "") << c.name;
    // A failing step says why (the table of failure reasons checks the words).
    EXPECT_EQ(result.err.empty(), c.exitCode == 0) << c.name << result.err;
    // The RDF is checked even in the FIFO case, which exits with 1, so the profile must be written
    // even when the other step fails.
    if (c.profiles) {
      EXPECT_TRUE(
          HoldsOurNodes(ReadFileBytes(sandbox.config + "/mozilla/firefox/p.default/mimeTypes.rdf")))
          << c.name;
    }
    if (c.localState && std::string(c.localState) == "{}") {
      // The "{}" cases must end up with "qor12" set to false, with exactly this spacing.
      EXPECT_NE(ReadFileBytes(state).find("\"qor12\": false"), std::string::npos) << c.name;
    }
  }
}

// The browsers run without a network, in the sandbox's home, killed by pid when they hang.
class RealBrowsers : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each browser must be executable. When CI is "true" a missing one fails the test, and
    // otherwise the test is skipped.
    for (const char* browser : {"/usr/bin/firefox-esr", "/usr/bin/chromium"}) {
      if (access(browser, X_OK) == 0) continue;
      const std::string reason = std::string(browser) + " is not installed (scripts/setup-deps)";
      const char* ci = std::getenv("CI");
      if (ci && std::string(ci) == "true") FAIL() << reason;
      GTEST_SKIP() << reason;
    }
  }

  static RunResult Browser(const Sandbox& sandbox, const std::string& program,
                           const std::vector<std::string>& args) {
    // unshare -n gives the browser a new network namespace with no network. Without root, -r first
    // maps the user to root in a new user namespace so that the network namespace may be made.
    const std::vector<std::string> isolate = {"/usr/bin/unshare", getuid() == 0 ? "-n" : "-rn"};
    return RunProgramUnder(sandbox, isolate, program, args, {}, 120);
  }

  static RunResult Firefox(const Sandbox& sandbox, std::vector<std::string> extra = {}) {
    // A headless screenshot of about:blank makes the browser start, create its profile files and
    // exit.
    std::vector<std::string> args = {"--headless", "--screenshot", sandbox.tmp + "/s.png"};
    args.insert(args.end(), extra.begin(), extra.end());
    args.push_back("about:blank");
    return Browser(sandbox, "/usr/bin/firefox-esr", args);
  }

  static RunResult Chromium(const Sandbox& sandbox) {
    // The user data folder lies in the sandbox's config folder, at the "chromium/Local State" path
    // that -register edits.
    return Browser(
        sandbox, "/usr/bin/chromium",
        {"--headless", "--no-sandbox", "--disable-gpu",
         "--user-data-dir=" + sandbox.config + "/chromium", "--dump-dom", "about:blank"});
  }

  // The folder of the profile profiles.ini marks with Default=1.
  static std::string DefaultProfile(const std::string& firefoxFolder) {
    // Reads the sections in order, and Path= and Default=1 may come in either order within one. At
    // the next section header, a section that had both ends the search; otherwise both are reset.
    // With kProfilesIni, the end of the file finds both set and returns "<folder>/p.default". If
    // no section has both, the result is "".
    std::ifstream in(firefoxFolder + "/profiles.ini");
    std::string line;
    std::string path;
    bool isDefault = false;
    while (std::getline(in, line)) {
      if (line.starts_with("[")) {
        if (isDefault && !path.empty()) break;
        isDefault = false;
        path.clear();
      } else if (line == "Default=1") {
        isDefault = true;
      } else if (line.starts_with("Path=")) {
        path = line.substr(5);
      }
    }
    return isDefault && !path.empty() ? firefoxFolder + "/" + path : "";
  }

  // Gives an empty set when the text is not a JSON object.
  static std::set<std::string> TopLevelMembers(const std::string& json) {
    rapidjson::Document document;
    document.Parse(json.c_str());
    std::set<std::string> names;
    if (!document.IsObject()) return names;
    for (const auto& member : document.GetObject()) names.insert(member.name.GetString());
    return names;
  }

  // True only if protocol_handler.excluded_schemes.qor12 exists and is boolean false; a missing or
  // wrongly typed level at any depth gives false.
  static bool SchemeNotExcluded(const std::string& json) {
    rapidjson::Document document;
    document.Parse(json.c_str());
    if (!document.IsObject() || !document.HasMember("protocol_handler")) return false;
    const auto& handler = document["protocol_handler"];
    if (!handler.IsObject() || !handler.HasMember("excluded_schemes")) return false;
    const auto& schemes = handler["excluded_schemes"];
    return schemes.IsObject() && schemes.HasMember("qor12") && schemes["qor12"].IsFalse();
  }

  static mode_t ModeOf(const std::string& path) {
    struct stat info {};
    // If stat fails, info stays zeroed and the mode reads as 0.
    stat(path.c_str(), &info);
    return info.st_mode & 07777;
  }
};

TEST_F(RealBrowsers, BrowsersKeepWhatRegisterWrote) {
  Sandbox sandbox;
  // The browsers run first, so the files -register changes are ones the browsers made themselves.
  ASSERT_EQ(Firefox(sandbox).exitCode, 0);
  ASSERT_EQ(Chromium(sandbox).exitCode, 0);
  const std::string firefoxFolder = sandbox.config + "/mozilla/firefox";
  const std::string profilesIni = ReadFileBytes(firefoxFolder + "/profiles.ini");
  const std::string profile = DefaultProfile(firefoxFolder);
  ASSERT_NE(profile, "") << profilesIni;
  const std::string localState = sandbox.config + "/chromium/Local State";
  // The mode is taken before -register so the test can check that both the launcher's edit and the
  // browser's later rewrite keep it.
  const mode_t stateMode = ModeOf(localState);
  ASSERT_NE(ReadFileBytes(localState), "");

  const RunResult result = RunLauncher(sandbox, Edition::Main64, {"-register"});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(result.out + result.err, "");

  const std::string rdf = ReadFileBytes(profile + "/mimeTypes.rdf");
  EXPECT_TRUE(
      rdf.starts_with("<RDF:RDF xmlns:NC=\"http://home.netscape.com/NC-rdf#\" "
                      "xmlns:RDF=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"))
      << rdf;
  EXPECT_TRUE(HoldsOurNodes(rdf)) << rdf;
  // profiles.ini must stay the same byte for byte.
  EXPECT_EQ(ReadFileBytes(firefoxFolder + "/profiles.ini"), profilesIni);
  EXPECT_EQ(ModeOf(localState), stateMode);
  const std::string registered = ReadFileBytes(localState);
  EXPECT_TRUE(SchemeNotExcluded(registered)) << registered;
  // The top-level member names are recorded so the test can check that the browser's later rewrite
  // drops none of them.
  const std::set<std::string> members = TopLevelMembers(registered);
  EXPECT_TRUE(members.contains("protocol_handler"));

  // The second runs make the browsers read the changed files and possibly rewrite them; the qor12
  // entries must survive both.
  EXPECT_EQ(Firefox(sandbox, {"--profile", profile}).exitCode, 0);
  EXPECT_EQ(Chromium(sandbox).exitCode, 0);
  EXPECT_TRUE(HoldsOurNodes(ReadFileBytes(profile + "/mimeTypes.rdf")));
  const std::string rewritten = ReadFileBytes(localState);
  EXPECT_TRUE(SchemeNotExcluded(rewritten)) << rewritten;
  const std::set<std::string> kept = TopLevelMembers(rewritten);
  for (const std::string& name : members) EXPECT_TRUE(kept.contains(name)) << name;
  EXPECT_EQ(ModeOf(localState), stateMode);
}

TEST_F(RealBrowsers, HomeFolderProfilesComeFirst) {
  Sandbox sandbox;
  const std::string firefoxFolder = sandbox.home + "/.mozilla/firefox";
  // The profile folder is created under home before the first run, and the default profile is then
  // looked up there, so the browser must have made its profile in that folder.
  fs::create_directories(firefoxFolder);
  ASSERT_EQ(Firefox(sandbox).exitCode, 0);
  const std::string profile = DefaultProfile(firefoxFolder);
  ASSERT_NE(profile, "");

  const RunResult result = RunLauncher(sandbox, Edition::Main64, {"-register"});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_TRUE(HoldsOurNodes(ReadFileBytes(profile + "/mimeTypes.rdf")));
  // -register must use the home profile and must not create a profiles.ini under the config
  // folder.
  EXPECT_FALSE(fs::exists(sandbox.config + "/mozilla/firefox/profiles.ini"));
  EXPECT_EQ(Firefox(sandbox, {"--profile", profile}).exitCode, 0);
  EXPECT_TRUE(HoldsOurNodes(ReadFileBytes(profile + "/mimeTypes.rdf")));
}

}  // namespace
}  // namespace qortest
