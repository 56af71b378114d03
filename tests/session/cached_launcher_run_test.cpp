// Running a cached launcher: its exit status passed on, the link handed over after "--", a
// failed start negative, and the 32-bit edition's file name.
#include "session/cached_launcher_run.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "context/launcher_context.h"
#include "platform/edition.h"
#include "platform/text.h"
#include "runtime/launcher_program.h"
#include "runtime/runtime_manifest.h"
#include "tests/support/log_capture.h"
#include "tests/support/probe_record.h"
#include "tests/support/sandbox.h"
#include "tests/support/scoped_context.h"

namespace {

// Only linux-x64 is mapped, matching the platform the fixture sets; LoadManifest swaps NAME for
// the launch program, and the zip name makes the cache folder launcher.zip-cache.
constexpr char kManifest[] = R"(<qormanifest>
  <platformpackagemap><plat platstring="linux-x64" package="p"/></platformpackagemap>
  <packagelist><package name="p" zippackage="launcher.zip"><launchinfo name="NAME"/></package>
  </packagelist>
</qormanifest>)";

std::wstring Wide(const std::string& text) { return platform::DecodeUtf8(text); }

class CachedLauncherRunTest : public ::testing::Test {
 protected:
  // The probe writes its arguments and working folder to the file that PROBE_RECORD names, which
  // each test reads back through Record().
  CachedLauncherRunTest() {
    context_.clientPlatform = L"linux-x64";
    context_.binaryStorageFolder = Wide(sandbox_.data + "/");
    context_.configStorageFolder = Wide(sandbox_.config + "/");
    setenv("PROBE_RECORD", Record().c_str(), 1);
  }
  ~CachedLauncherRunTest() override {
    // The manifest is global, so it is reset here so that the next test starts with none loaded;
    // the unset variables keep a leftover PROBE_EXIT from changing another test's status.
    GetRuntimeManifest().Reset();
    unsetenv("PROBE_RECORD");
    unsetenv("PROBE_EXIT");
  }

  // Loads a manifest whose launch program `name` is the probe, when `withProgram`.
  void LoadManifest(const std::string& name, bool withProgram = true) {
    std::string xml = kManifest;
    // Only the first NAME is replaced; kManifest holds exactly one.
    xml.replace(xml.find("NAME"), 4, name);
    std::ofstream(sandbox_.data + "/launcher.xml") << xml;
    ASSERT_EQ(GetRuntimeManifest().Load(Wide(sandbox_.data + "/launcher.xml")), 0);
    const std::string cache = sandbox_.data + "/launcher.zip-cache";
    std::filesystem::create_directories(cache);
    // With withProgram false, the cache folder exists but the program is missing, which is the
    // start failure StartFailuresAreNegative needs.
    if (withProgram) std::filesystem::create_symlink(QOR_PROCESS_PROBE, cache + "/" + name);
  }

  std::string Record() const { return sandbox_.tmp + "/record"; }

  qortest::Sandbox sandbox_;
  // Members are built in the order declared: log_ needs sandbox_.tmp, and context_ binds to the
  // context freshContext_ has just made, so this order must stay.
  qortest::LogCapture log_{sandbox_.tmp + "/log"};
  qortest::ScopedLauncherContext freshContext_;
  LauncherContext& context_ = freshContext_.Get();
};

TEST_F(CachedLauncherRunTest, LinkWithBlankArrivesAsOneMarkedArgumentAndStatusComesBack) {
  LoadManifest("qorlauncher");
  setenv("PROBE_EXIT", "42", 1);
  context_.launchRequested = true;
  context_.serverUrl = L"qor12://h:443/launch?param1=a b&param2=c";
  EXPECT_EQ(RunCachedLauncher(context_), 42);
  const qortest::ProbeRecord record = qortest::ParseProbeRecord(qortest::ReadFileBytes(Record()));
  // The blank in "a b" arrives as %20, so the whole link stays one argument behind the "--"
  // marker.
  EXPECT_EQ(record.args,
            (std::vector<std::string>{"--qor12://h:443/launch?param1=a%20b&param2=c"}));
  // The child runs in the configuration folder, recorded without the trailing slash that
  // configStorageFolder carries.
  EXPECT_EQ(record.cwd, sandbox_.config);
  const std::wstring logged = log_.Take();
  EXPECT_NE(logged.find(L"finished. exit status = 42\n"), std::wstring::npos) << logged;
}

TEST_F(CachedLauncherRunTest, LinkArrivesByteForByte) {
  LoadManifest("qorlauncher");
  context_.launchRequested = true;
  // Tab, quotes and trailing backslashes must reach the child unchanged, unlike the blank above.
  for (const char* link : {"qor12://h/launch?a=\tb", "qor12://h/launch?a=\"b\"", "q\\\"x\\",
                           "qor12://h/launch?a=b\\"}) {
    SCOPED_TRACE(link);
    context_.serverUrl = Wide(link);
    EXPECT_EQ(RunCachedLauncher(context_), 0);
    const qortest::ProbeRecord record = qortest::ParseProbeRecord(qortest::ReadFileBytes(Record()));
    EXPECT_EQ(record.args, (std::vector<std::string>{std::string("--") + link}));
  }
}

TEST_F(CachedLauncherRunTest, CommandLineArgumentsArePassedOnRejoined) {
  LoadManifest("qorlauncher");
  context_.launchRequested = false;
  // As the pre-scan rejoins them: each argument quoted for the C-runtime split when needed.
  context_.urlExtraParams =
      L"-action launch -profileid \"my profile\" -commandmacro \"a\\\"b\" \"\" \"t\tab\" ends\\";
  EXPECT_EQ(RunCachedLauncher(context_), 0);
  const qortest::ProbeRecord record = qortest::ParseProbeRecord(qortest::ReadFileBytes(Record()));
  EXPECT_EQ(record.args,
            (std::vector<std::string>{"---action", "launch", "-profileid", "my profile",
                                      "-commandmacro", "a\"b", "", "t\tab", "ends\\"}));
}

TEST_F(CachedLauncherRunTest, StartFailuresAreNegative) {
  LoadManifest("qorlauncher", false);
  context_.launchRequested = false;
  // A missing program gives -2 here, with create process result = 2 in the log.
  EXPECT_EQ(RunCachedLauncher(context_), -2);
  const std::wstring logged = log_.Take();
  EXPECT_NE(logged.find(L"could not be started. create process result = 2 (Working folder " +
                        Wide(sandbox_.config + "/") + L")\n"),
            std::wstring::npos)
      << logged;
  GetRuntimeManifest().Reset();
  // With no manifest loaded at all, the result is still below zero.
  EXPECT_LT(RunCachedLauncher(context_), 0);
}

TEST_F(CachedLauncherRunTest, Compat32EditionStartsItsOwnFile) {
  // The manifest names QORLauncher, which does not exist; only the Compat32 file qorlauncherl is
  // linked, so exit status 3 shows that file ran.
  LoadManifest("QORLauncher", false);
  std::filesystem::create_symlink(QOR_PROCESS_PROBE,
                                  sandbox_.data + "/launcher.zip-cache/qorlauncherl");
  setenv("PROBE_EXIT", "3", 1);
  platform::SetEdition(platform::Edition::Compat32);
  context_.launchRequested = false;
  const int status = RunCachedLauncher(context_);
  // The edition is global, so it is restored before the check so that later tests run as Main64.
  platform::SetEdition(platform::Edition::Main64);
  EXPECT_EQ(status, 3);
}

TEST(Compat32LauncherNameTest, Names) {
  struct Case {
    const wchar_t* name;
    const wchar_t* expected;
  };
  // The path case shows every occurrence being rewritten; a name without the word stays as it is.
  const Case cases[] = {
      {L"qorlauncher", L"qorlauncherl"},
      {L"QORLauncher", L"qorlauncherl"},
      {L"qorlauncherl", L"qorlauncherl"},
      {L"QORLAUNCHERL", L"qorlauncherll"},
      {L"bin/qorlauncher-qorlauncher", L"bin/qorlauncherl-qorlauncherl"},
      {L"other", L"other"},
  };
  for (const Case& c : cases) EXPECT_EQ(Compat32LauncherName(c.name), c.expected);
}

}  // namespace
