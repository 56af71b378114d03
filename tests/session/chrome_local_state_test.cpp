// Chrome's and Chromium's Local State: the scheme's flag set, everything else kept, files that
// are left alone and what is logged.
#include "session/chrome_local_state.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>

#include "session/browser_registration.h"
#include "tests/session/browser_home.h"

namespace {

using qortest::BrowserHome;

// Paths relative to the sandbox root, for the Chromium and Chrome Local State files.
const std::string kChromium = "config/chromium/Local State";
const std::string kChrome = "config/google-chrome/Local State";

// The exact bytes expected when the file held nothing else to keep: four-space indent and no
// trailing newline.
const std::string kOnlyOurs =
    "{\n"
    "    \"protocol_handler\": {\n"
    "        \"excluded_schemes\": {\n"
    "            \"qor12\": false\n"
    "        }\n"
    "    }\n"
    "}";

struct FileTimes {
  timespec modified{};
  bool operator==(const FileTimes& other) const {
    return modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec;
  }
};

// info is value-initialized, so a failed stat leaves the times at zero instead of garbage.
FileTimes TimesOf(const std::string& path) {
  struct stat info {};
  stat(path.c_str(), &info);
  return {info.st_mtim};
}

// Each row: the file's bytes, the bytes after -register's Chrome step (none: untouched), and
// the log's text after the path.
TEST(ChromeLocalStateTest, UpdatesTheSchemeFlag) {
  struct Case {
    const char* name;
    std::string before;
    std::optional<std::string> after;
    std::wstring logged;
  };
  // Logged after the path whenever the file is rewritten.
  const std::wstring updated = L": Updated URL protocl state.\n";
  const Case cases[] = {
      {"empty", "", kOnlyOurs, updated},
      {"blank", " \n", kOnlyOurs, updated},
      {"empty object", "{}", kOnlyOurs, updated},
      {"marked", "\xEF\xBB\xBF{}", kOnlyOurs, updated},
      {"true",
       "{\"a\":[1,2.5,\"\xC3\xA9\"],\"protocol_handler\":{\"excluded_schemes\":{\"qor12\":true,"
       "\"b\":true}},\"z\":null}",
       "{\n    \"a\": [\n        1,\n        2.5,\n        \"\xC3\xA9\"\n    ],\n"
       "    \"protocol_handler\": {\n        \"excluded_schemes\": {\n"
       "            \"qor12\": false,\n            \"b\": true\n        }\n    },\n"
       "    \"z\": null\n}",
       updated},
      {"not a boolean", "{\"protocol_handler\":{\"excluded_schemes\":{\"qor12\":0}}}", kOnlyOurs,
       updated},
      {"false", "{\"protocol_handler\":{\"excluded_schemes\":{\"qor12\":false}}}", std::nullopt,
       L""},
      {"not JSON", "{\"a\":1,}", std::nullopt,
       L": JSON text is not formatted properly. Error located at character position 7.\n"},
      {"marked, not JSON", "\xEF\xBB\xBF[1 2]", std::nullopt,
       L": JSON text is not formatted properly. Error located at character position 3.\n"},
      // The reader refuses an exponent no double can hold, even when it keeps the text.
      {"number beyond a double", "{\"n\":1e400}", std::nullopt,
       L": JSON text is not formatted properly. Error located at character position 5.\n"},
      {"array", "[]", std::nullopt, L": root is not a JSON object; not changed.\n"},
      {"string", "\"s\"", std::nullopt, L": root is not a JSON object; not changed.\n"},
      {"handler a number", "{\"protocol_handler\": 1}", std::nullopt,
       L": protocol_handler is not a JSON object; not changed.\n"},
      {"schemes an array", "{\"protocol_handler\":{\"excluded_schemes\":[]}}", std::nullopt,
       L": excluded_schemes is not a JSON object; not changed.\n"},
      // Deeper than the writer can go on the stack; brackets inside strings do not count.
      {"too deep", "{\"a\":" + std::string(100000, '[') + std::string(100000, ']') + "}",
       std::nullopt, L": JSON nested deeper than 512 levels; not changed.\n"},
      {"brackets in strings", "{\"a\":\"" + std::string(1000, '[') + "\\\"\"}",
       "{\n    \"a\": \"" + std::string(1000, '[') +
           "\\\"\",\n    \"protocol_handler\": {\n        \"excluded_schemes\": {\n"
           "            \"qor12\": false\n        }\n    }\n}",
       updated},
  };
  for (const Case& c : cases) {
    BrowserHome home;
    const std::string path = home.Write(kChromium, c.before, 0600);
    const FileTimes before = TimesOf(path);
    // The step returns 0 both when it updates the file and when it leaves an unparsable or
    // unsuitable file alone.
    EXPECT_EQ(RegisterChrome(), 0) << c.name;
    // A case without an after value expects the bytes to be left exactly as they were written.
    EXPECT_EQ(home.Read(kChromium), c.after.value_or(c.before)) << c.name;
    if (!c.after) {
      // Left alone means never rewritten: the modification time must not change, not just the
      // content.
      EXPECT_TRUE(TimesOf(path) == before) << c.name;
    }
    struct stat info {};
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u) << c.name;
    // An empty expected message means nothing may be logged; otherwise the log holds the path
    // decoded from UTF-8 and then the message.
    EXPECT_EQ(home.log.Take(), c.logged.empty() ? L"" : platform::DecodeUtf8(path) + c.logged)
        << c.name;
  }
}

// Number tokens come back as the browser wrote them, whatever a double would make of them; a
// string holding the same text stays a string.
TEST(ChromeLocalStateTest, KeepsNumberTokensAsWritten) {
  const std::string tail =
      ",\n    \"protocol_handler\": {\n        \"excluded_schemes\": {\n"
      "            \"qor12\": false\n        }\n    }\n}";
  // Each token is written both as a number and as a string holding the same text, and both must
  // come back unchanged.
  for (const std::string token :
       {"1.0000000000000002", "123456789012345678901234567890", "18446744073709551616", "1e-400",
        "-0", "-0.0", "1E+5", "0.30000000000000004", "-9223372036854775809", "7"}) {
    BrowserHome home;
    home.Write(kChromium, "{\"n\":" + token + ",\"s\":\"" + token + "\"}");
    EXPECT_EQ(RegisterChrome(), 0) << token;
    EXPECT_EQ(home.Read(kChromium),
              "{\n    \"n\": " + token + ",\n    \"s\": \"" + token + "\"" + tail)
        << token;
  }
  // In arrays, and as the scheme's value, which becomes false.
  BrowserHome home;
  home.Write(kChromium,
             "{\"a\":[1.10,[2.50e3]],\"protocol_handler\":{\"excluded_schemes\":{\"qor12\":1}}}");
  EXPECT_EQ(RegisterChrome(), 0);
  EXPECT_EQ(
      home.Read(kChromium),
      "{\n    \"a\": [\n        1.10,\n        [\n            2.50e3\n        ]\n    ]" + tail);
}

// What cannot be read is logged: a folder in the file's place is no file to update; a FIFO and
// a file over the size limit fail the step.
TEST(ChromeLocalStateTest, LogsWhyAFileIsNotRead) {
  struct Case {
    const char* name;
    int result;
    std::wstring logged;
  };
  const Case cases[] = {
      {"folder", 0, L": is a folder, not a file; not changed.\n"},
      {"FIFO", 5, L" cannot be read (Access is denied.); it was not changed.\n"},
      {"too large", 8, L" cannot be read (larger than 67108864 bytes); it was not changed.\n"},
  };
  for (const Case& c : cases) {
    BrowserHome home;
    const std::string path = home.sandbox.root + "/" + kChromium;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    // The name is compared through std::string because comparing two const char* values would
    // compare pointers.
    if (c.name == std::string("folder")) {
      std::filesystem::create_directory(path);
    } else if (c.name == std::string("FIFO")) {
      ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    } else {
      home.Write(kChromium, "{}");
      // 64 * 1024 * 1024 + 1 = 67108865 bytes, one byte over the 67108864 given in the message.
      std::filesystem::resize_file(path, 64 * 1024 * 1024 + 1);
    }
    EXPECT_EQ(RegisterChrome(), c.result) << c.name;
    EXPECT_EQ(home.log.Take(), platform::DecodeUtf8(path) + c.logged) << c.name;
  }
}

TEST(ChromeLocalStateTest, UpdatesBothBrowsersAndReportsWhatCannotBeRead) {
  BrowserHome home;
  // With neither browser's file present, the step succeeds.
  EXPECT_EQ(RegisterChrome(), 0);  // neither browser

  home.Write(kChrome, "{}", 0644);
  const std::string chromium = home.sandbox.root + "/" + kChromium;
  std::filesystem::create_directories(std::filesystem::path(chromium).parent_path());
  ASSERT_EQ(mkfifo(chromium.c_str(), 0600), 0);
  // The Chromium FIFO's failure code (5) becomes the result, yet the Chrome file is still updated
  // and keeps mode 0644.
  EXPECT_EQ(RegisterChrome(), 5);
  EXPECT_EQ(home.Read(kChrome), kOnlyOurs);
  struct stat info {};
  ASSERT_EQ(stat((home.sandbox.root + "/" + kChrome).c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0644u);
  EXPECT_EQ(RegisterBrowsers(), 1);

  std::filesystem::remove(chromium);
  home.Write(kChromium, "{}");
  home.Write(kChrome, "{}");
  // Clears the log of the earlier runs so that later checks start from an empty log.
  home.log.Take();
  EXPECT_EQ(RegisterChrome(), 0);
  EXPECT_EQ(home.Read(kChromium), kOnlyOurs);
  EXPECT_EQ(home.Read(kChrome), kOnlyOurs);
  // Firefox has no profile list here, so -register still fails.
  EXPECT_EQ(RegisterBrowsers(), 1);
}

TEST(ChromeLocalStateTest, AFailedReplaceLeavesTheFile) {
  BrowserHome home;
  const std::string path = home.Write(kChromium, "{}", 0600);
  // Each rule has the form operation:error code:path, and makes that file operation fail with that
  // code.
  for (const std::string rule : {"write:112:", "replace:5:"}) {
    home.env.Set("QOR_TEST_FILE_FAULTS", rule + path);
    // A failed write or replace still returns 0 and leaves the original bytes in place.
    EXPECT_EQ(RegisterChrome(), 0) << rule;
    EXPECT_EQ(home.Read(kChromium), "{}") << rule;
    // The chromium folder must hold exactly one entry, so no temporary file is left next to Local
    // State.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(home.sandbox.config + "/chromium"),
                            std::filesystem::directory_iterator()),
              1)
        << rule;
    const std::wstring logged = home.log.Take();
    EXPECT_TRUE(logged.starts_with(platform::DecodeUtf8(path) + L": Unable to open file. Error " +
                                   (rule[0] == 'w' ? L"112" : L"5") + L": Last Error = "))
        << logged;
  }
}

}  // namespace
