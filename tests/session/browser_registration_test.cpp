// Firefox's profiles found and updated, the temporary template file, and -register's result
// over both browsers.
#include "session/browser_registration.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "foundation/system_properties.h"
#include "platform/process.h"
#include "session/firefox_profiles.h"
#include "tests/session/browser_home.h"
#include "tests/support/log_capture.h"

namespace {

using qortest::BrowserHome;

// As Debian's Firefox writes it: LF, no mark, an install section naming the default folder.
const std::string kProfilesIni =
    "[Install3B6073811A6ABF12]\n"
    "Default=1a2b3c4d.default-esr\n"
    "Locked=1\n"
    "\n"
    "[Profile1]\n"
    "Name=default-esr\n"
    "IsRelative=1\n"
    "Path=1a2b3c4d.default-esr\n"
    "Default=1\n"
    "\n"
    "[Profile0]\n"
    "Name=default\n"
    "IsRelative=1\n"
    "Path=x9y8z7w6.default\n"
    "\n"
    "[General]\n"
    "StartWithLastProfile=1\n"
    "Version=2\n"
    "\n";

// Lists the profile folders FindFirefoxProfileFiles returns, as UTF-8 and relative to the sandbox
// root, e.g. "<root>/config/mozilla/firefox/1a2b3c4d.default-esr/" becomes
// "config/mozilla/firefox/1a2b3c4d.default-esr/"; a path outside the root is kept whole.
std::vector<std::string> Listed(const BrowserHome& home) {
  std::vector<APath> profiles;
  FindFirefoxProfileFiles(profiles);
  std::vector<std::string> out;
  for (const APath& path : profiles) {
    std::string text = platform::EncodeUtf8(path.GetFullPath());
    // The extra character erased is the separator after the root, so no entry starts with a slash.
    if (text.starts_with(home.sandbox.root)) text.erase(0, home.sandbox.root.size() + 1);
    out.push_back(text);
  }
  return out;
}

// The default folder is listed first whether or not it holds mimeTypes.rdf, while a named profile
// is listed only when it holds the file.
TEST(FirefoxProfilesTest, ListsDefaultThenNamedProfilesHoldingTheFile) {
  struct Case {
    const char* name;
    std::vector<std::string> rdfIn;  // profile folders holding mimeTypes.rdf
    std::vector<std::string> listed;
  };
  const std::string folder = "config/mozilla/firefox/";
  // The last case shows the result is not deduplicated: a default that also holds the file appears
  // twice.
  const Case cases[] = {
      {"no file yet", {}, {folder + "1a2b3c4d.default-esr/"}},
      {"other profile's file",
       {"x9y8z7w6.default"},
       {folder + "1a2b3c4d.default-esr/", folder + "x9y8z7w6.default/"}},
      {"default twice",
       {"1a2b3c4d.default-esr"},
       {folder + "1a2b3c4d.default-esr/", folder + "1a2b3c4d.default-esr/"}},
  };
  for (const Case& c : cases) {
    BrowserHome home;
    home.Write(folder + "profiles.ini", kProfilesIni);
    // An empty file is enough to mark a profile as holding mimeTypes.rdf.
    for (const std::string& profile : c.rdfIn) home.Write(folder + profile + "/mimeTypes.rdf", "");
    EXPECT_EQ(Listed(home), c.listed) << c.name;
  }
}

// A profile list that is no regular file, or far larger than Firefox writes one, is not read
// into memory: no profile, and the log says why.
TEST(FirefoxProfilesTest, OversizedOrIrregularListsAreNotRead) {
  // Each case runs in a fresh home, so one case's oversized file or FIFO cannot leak into the
  // other.
  const std::string folder = "config/mozilla/firefox/";
  const struct {
    const char* name;
    std::string why;
  } cases[] = {{"over 1 MiB", "larger than 1048576 bytes"},
               {"FIFO", "not a regular file, or not readable"}};
  for (const auto& c : cases) {
    BrowserHome home;
    qortest::LogCapture log(home.sandbox.tmp + "/log");
    const std::string ini = home.sandbox.root + "/" + folder + "profiles.ini";
    // The case is picked by the text of its expected reason, so renaming the reason changes which
    // setup runs.
    if (c.why.starts_with("larger")) {
      // The real list plus 1 MiB of padding is just over the limit, so the size check must come
      // before any parsing, or the valid sections at the front would still be listed.
      home.Write(folder + "profiles.ini", kProfilesIni + std::string(1024 * 1024, '#'));
    } else {
      std::filesystem::create_directories(home.sandbox.root + "/" + folder);
      // A FIFO with no writer would block a plain open for reading, so this case also checks that
      // the list is refused before it is opened as a file and the test does not hang.
      ASSERT_EQ(mkfifo(ini.c_str(), 0600), 0);
    }
    EXPECT_EQ(Listed(home), std::vector<std::string>{}) << c.name;
    // The whole log line is matched, full path and trailing newline included, so the wording of
    // the reason is part of what is tested.
    EXPECT_NE(platform::EncodeUtf8(log.Take())
                  .find("Firefox profile list " + ini + " not read: " + c.why + "\n"),
              std::string::npos)
        << c.name;
  }
}

// With no home list present, the config list's path is used, and a list in the home folder wins
// once it exists.
TEST(FirefoxProfilesTest, PrefersTheHomeFolderAndKeepsPathsAsWritten) {
  BrowserHome home;
  // Nothing is written yet, so no profile is found even though the path is already known.
  EXPECT_EQ(Listed(home), std::vector<std::string>{});
  CWString path;
  GetFirefoxProfilesIniPath(path);
  EXPECT_EQ(platform::EncodeUtf8(path), home.sandbox.config + "/mozilla/firefox/profiles.ini");

  home.Write("config/mozilla/firefox/profiles.ini", kProfilesIni);
  // A digit-led install folder reads as a number, but the section has no Path.
  home.Write("home/.mozilla/firefox/profiles.ini",
             "[Install1]\nDefault=12ab.default\n[Profile0]\nName=n\nPath=sub/\xC3\xA7\xC3\xA9.p\n"
             "Default=1\n[Profile2]\nPath=/abs/p\nDefault=1\n[Profile3]\nDefault=0\nPath=off\n");
  // The path is fetched again after writing, so the choice between the two folders is made on each
  // call, not once.
  GetFirefoxProfilesIniPath(path);
  EXPECT_EQ(platform::EncodeUtf8(path), home.sandbox.home + "/.mozilla/firefox/profiles.ini");
  // Both Default=1 profiles are listed in file order; the relative path keeps its non-ASCII bytes,
  // "/abs/p" without IsRelative is joined under the list's folder, and the Default=0 profile
  // without the file is left out.
  EXPECT_EQ(Listed(home), (std::vector<std::string>{"home/.mozilla/firefox/sub/\xC3\xA7\xC3\xA9.p/",
                                                    "home/.mozilla/firefox/abs/p/"}));

  // A home folder holding only the folder, not the list, does not count.
  std::filesystem::remove(home.sandbox.home + "/.mozilla/firefox/profiles.ini");
  // Only the config list remains, and it yields its one default profile.
  EXPECT_EQ(Listed(home).size(), 1u);
}

// "IsRelative=0" makes "Path" an absolute path, as Firefox writes it for a profile kept
// elsewhere; ROOT stands for the sandbox's root.
TEST(FirefoxProfilesTest, IsRelativeZeroTakesThePathAsItIs) {
  struct Case {
    const char* name;
    std::string sections;
    std::vector<std::string> listed;
  };
  const std::string folder = "config/mozilla/firefox/";
  const Case cases[] = {
      {"absolute", "[P]\nIsRelative=0\nPath=ROOT/elsewhere/p\nDefault=1\n", {"elsewhere/p/"}},
      {"named, holding the file",
       "[P]\nName=n\nIsRelative=0\nPath=ROOT/elsewhere/rdf\n",
       {"elsewhere/rdf/"}},
      {"relative, written as absolute",
       "[P]\nIsRelative=1\nPath=/abs/p\nDefault=1\n",
       {folder + "abs/p/"}},
      {"no IsRelative", "[P]\nPath=p\nDefault=1\n", {folder + "p/"}},
      {"not absolute", "[P]\nIsRelative=0\nPath=rel/p\nDefault=1\n", {}},
  };
  for (const Case& c : cases) {
    BrowserHome home;
    std::string sections = c.sections;
    // Only the first ROOT is replaced, which is enough because each case names it at most once.
    if (const size_t at = sections.find("ROOT"); at != std::string::npos) {
      // 4 is the length of "ROOT".
      sections.replace(at, 4, home.sandbox.root);
    }
    home.Write(folder + "profiles.ini", sections);
    home.Write("elsewhere/rdf/mimeTypes.rdf", "");
    EXPECT_EQ(Listed(home), c.listed) << c.name;
  }
}

// The default profile starts with only its folder and the other with a minimal RDF document; both
// must end up holding the handler entry.
TEST(RegisterFirefoxTest, MergesIntoEveryListedProfileAndLeavesTheListAlone) {
  BrowserHome home;
  const std::string folder = "config/mozilla/firefox/";
  // Write returns the full path, used below to stat the list before and after.
  const std::string ini = home.Write(folder + "profiles.ini", kProfilesIni, 0600);
  home.Write(folder + "x9y8z7w6.default/mimeTypes.rdf",
             "<RDF:RDF xmlns:NC=\"http://home.netscape.com/NC-rdf#\" "
             "xmlns:RDF=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"/>");
  // The default profile's folder must exist for its mimeTypes.rdf to be created by the merge.
  std::filesystem::create_directories(home.sandbox.root + "/" + folder + "1a2b3c4d.default-esr");
  struct stat before {};
  ASSERT_EQ(stat(ini.c_str(), &before), 0);

  // The built-in template is passed as a wide string, so the UTF-8 bytes of the constant are
  // decoded first.
  EXPECT_EQ(RegisterFirefox(CWString(platform::DecodeUtf8(kFirefoxHandlerTemplate))), 0);
  for (const char* profile : {"1a2b3c4d.default-esr", "x9y8z7w6.default"}) {
    const std::string rdf = home.Read(folder + profile + "/mimeTypes.rdf");
    EXPECT_NE(rdf.find("<NC:handlerProp RDF:resource=\"urn:scheme:handler:qor12\"/>"),
              std::string::npos)
        << profile;
  }
  // Both the content and the modification time are compared, so a rewrite with the same bytes
  // would still fail the test.
  EXPECT_EQ(home.Read(folder + "profiles.ini"), kProfilesIni);
  struct stat after {};
  ASSERT_EQ(stat(ini.c_str(), &after), 0);
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
  EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
  // The temporary file is gone.
  EXPECT_TRUE(std::filesystem::is_empty(home.sandbox.tmp));
  // Each profile's merge is logged.
  std::wstring merged;
  for (const char* profile : {"1a2b3c4d.default-esr", "x9y8z7w6.default"}) {
    merged += platform::DecodeUtf8(home.sandbox.root + "/" + folder + profile +
                                   "/mimeTypes.rdf: the entries it lacked were merged in.\n");
  }
  // The log holds exactly one merge line per profile, in listed order, default first.
  EXPECT_EQ(home.log.Take(), merged);

  // An empty template is refused with a nonzero result.
  EXPECT_EQ(RegisterFirefox(L""), 87);
}

TEST(RegisterFirefoxTest, NoTemporaryFileMeansNoMerge) {
  BrowserHome home;
  home.Write("config/mozilla/firefox/profiles.ini", kProfilesIni);
  // TMPDIR points at a folder that does not exist, so no temporary file can be made there.
  home.env.Set("TMPDIR", home.sandbox.root + "/missing");
  // The folder properties are set only after TMPDIR changes, so this order is needed for the
  // missing folder to be used.
  SetFolderProperties();
  // The failure is logged rather than returned: registration still reports 0.
  EXPECT_EQ(RegisterFirefox(L"<a/>"), 0);
  // Without a template file no profile's mimeTypes.rdf is created.
  EXPECT_FALSE(std::filesystem::exists(home.sandbox.config +
                                       "/mozilla/firefox/1a2b3c4d.default-esr/mimeTypes.rdf"));
  EXPECT_NE(home.log.Take().find(L"could not create a temporary file"), std::wstring::npos);
}

TEST(TemplateFileTest, CreatesOnlyNewFilesAndNeverThroughALink) {
  BrowserHome home;
  APath folder;
  ASSERT_EQ(folder.SetNativeFolder(BrowserHome::Wide(home.sandbox.tmp)), 0);
  // The source always gives 0, so every name drawn is the same; with it the file is named
  // "_AAA.ff.xml", as the next check expects, which makes the name predictable for planting a
  // link.
  const TempLetterSource letterA = [] { return 0u; };
  CWString path;
  ASSERT_EQ(CreateTemplateFile(folder, L"ff.xml", "<x/>", letterA, path), 0);
  EXPECT_EQ(platform::EncodeUtf8(path), home.sandbox.tmp + "/_AAA.ff.xml");
  EXPECT_EQ(qortest::ReadFileBytes(home.sandbox.tmp + "/_AAA.ff.xml"), "<x/>");
  struct stat info {};
  ASSERT_EQ(stat((home.sandbox.tmp + "/_AAA.ff.xml").c_str(), &info), 0);
  // Masking with 07777 keeps the special bits too, so a set-id or sticky bit would also fail this
  // check.
  EXPECT_EQ(info.st_mode & 07777, 0600u);

  // Every name drawn is taken, here by a link planted to another file.
  std::filesystem::remove(home.sandbox.tmp + "/_AAA.ff.xml");
  const std::string victim = home.Write("work/victim", "keep");
  // The only name the source can draw is now a symlink to another file.
  ASSERT_EQ(symlink(victim.c_str(), (home.sandbox.tmp + "/_AAA.ff.xml").c_str()), 0);
  // Creation fails rather than following the link, the output path is cleared, and the link's
  // target keeps its content.
  EXPECT_EQ(CreateTemplateFile(folder, L"ff.xml", "<x/>", letterA, path), 80);
  EXPECT_EQ(path, L"");
  EXPECT_EQ(qortest::ReadFileBytes(victim), "keep");
}

// Restart operations that record each call with what the browser files hold at that moment.
struct RecordingRestart {
  // The operations capture this, so their records go into this object's calls and sessions; a copy
  // would still write to the original, and home must outlive the object.
  explicit RecordingRestart(const BrowserHome& home) : home_(home) {
    const CWString self(std::filesystem::path(platform::ExecutablePath()).filename().wstring());
    // All three browser names are the running test's own executable name, so the session finds
    // this process as the browser to close.
    restart.firefox = restart.chrome = restart.chromium = self;
    restart.ops.startSession = [this](std::uint32_t& handle, std::wstring& key) {
      // Pre-increment numbers sessions from 1, which the expected call strings rely on.
      handle = ++sessions;
      key = L"k";
      return 0;
    };
    restart.ops.endSession = [this](std::uint32_t handle) {
      calls += "end " + std::to_string(handle) + ";";
      return 0;
    };
    restart.ops.registerResources = [](std::uint32_t, std::uint32_t, std::uint64_t) { return 0; };
    restart.ops.getList = [](std::uint32_t, std::uint32_t& needed,
                             std::span<platform::RestartSetEntry>, std::uint32_t& count,
                             std::uint32_t& reasons) {
      // One process and no reasons let the session go on to the shutdown call.
      needed = count = 1;
      reasons = 0;
      return 0;
    };
    restart.ops.shutdown = [this](std::uint32_t handle, bool) {
      calls += "shutdown " + std::to_string(handle) + " " + State() + ";";
      return 0;
    };
    restart.ops.restart = [this](std::uint32_t handle) {
      calls += "restart " + std::to_string(handle) + " " + State() + ";";
      return 0;
    };
  }

  // Whether the profile's rdf exists and Chromium's Local State is updated, as "rdf/state".
  std::string State() const {
    const bool rdf = std::filesystem::exists(home_.sandbox.config +
                                             "/mozilla/firefox/1a2b3c4d.default-esr/mimeTypes.rdf");
    // Any text other than "{}" counts as updated.
    const bool state = home_.Read("config/chromium/Local State") != "{}";
    return std::string(rdf ? "rdf" : "-") + "/" + (state ? "state" : "-");
  }

  const BrowserHome& home_;
  BrowserRestart restart;
  std::uint32_t sessions = 0;
  std::string calls;
};

// Switched on, each browser is closed before its files change and started again after; off,
// the operations are never used.
TEST(RegisterBrowsersTest, ClosesEachBrowserAroundItsChangeWhenSwitchedOn) {
  // With the switch on, Firefox is handled in session 1 and Chromium in session 2, each shut down
  // before its file changes and restarted after; when Local State already holds the entry, session
  // 2 never opens.
  struct Case {
    const char* name;
    const wchar_t* switchArgument;
    const char* localState;
    std::string calls;
  };
  const Case cases[] = {
      {"off", L"", "{}", ""},
      {"on", L"RMShutdownBrowsers", "{}",
       "shutdown 1 -/-;restart 1 rdf/-;end 1;shutdown 2 rdf/-;restart 2 rdf/state;end 2;"},
      // Nothing to write: Chromium is left running.
      {"on, nothing to change", L"RMShutdownBrowsers",
       "{\"protocol_handler\":{\"excluded_schemes\":{\"qor12\":false}}}",
       "shutdown 1 -/state;restart 1 rdf/state;end 1;"},
  };
  // ARG_1 is written into the global properties, so they are saved once and restored after each
  // case to keep cases apart.
  const CPropertyPairsPlusFolders saved = g_SystemProperties;
  for (const Case& c : cases) {
    BrowserHome home;
    home.Write("config/mozilla/firefox/profiles.ini", kProfilesIni);
    std::filesystem::create_directories(home.sandbox.config +
                                        "/mozilla/firefox/1a2b3c4d.default-esr");
    home.Write("config/chromium/Local State", c.localState);
    g_SystemProperties.Set(L"ARG_1", c.switchArgument);
    // Built after the files are written, so State starts from this case's contents.
    RecordingRestart recording(home);
    EXPECT_EQ(RegisterBrowsers(recording.restart), 0) << c.name;
    EXPECT_EQ(recording.calls, c.calls) << c.name;
    g_SystemProperties = saved;
  }
}

}  // namespace
