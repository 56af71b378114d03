// The log writer: UTF-16LE records, prefixes and time stamps, failures, names.
#include "foundation/log_write.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/debug_output.h"
#include "platform/last_error.h"
#include "tests/support/sandbox.h"
#include "tests/support/scoped_env.h"
#include "tests/support/text_shape.h"
#include "tests/support/utf16_text.h"

namespace {

// Turns ASCII text into the UTF-16LE bytes the writer produces.
constexpr auto Le = qortest::Utf16LeOfAscii;

class LogWriteTest : public testing::Test {
 protected:
  LogWriteTest() { writer.path = CWString(file.c_str()); }

  std::string Contents() const { return qortest::ReadFileBytes(file); }

  qortest::Sandbox box;
  std::string file = box.work + "/test.log";
  LogWrite writer;
};

// Text without a newline is written bare. Text with newlines is split into lines, each starting
// with "prefix " and ending in a newline. Format mode turns a lone \n into \r\n. The result is the
// byte count of the last line written: for "one\ntwo", "P two\n" is 6 units, so the result is 12.
TEST_F(LogWriteTest, RecordsAreByteExact) {
  const struct {
    const wchar_t* prefix;
    bool format;
    const wchar_t* text;
    std::string bytes;
    int result;
  } cases[] = {
      {L"P", false, L"bare", Le("bare"), 8},
      {L"P", false, L"one\ntwo", Le("P one\nP two\n"), 12},
      {L"P", false, L"one\ntwo\n", Le("P one\nP two\n"), 12},
      {L"P", false, L"\n", Le("P \n"), 6},
      {L"P", false, L"a\n\nb", Le("P a\nP \nP b\n"), 8},
      {L"P", false, L"cr\r\n", Le("P cr\r\n"), 12},
      {L"P", true, L"one\ntwo\n", Le("P one\r\nP two\r\n"), 14},
      {L"P", true, L"one\r\ntwo\r\n", Le("P one\r\nP two\r\n"), 14},
      {L"P", true, L"keep\r\r\n", Le("P keep\r\r\n"), 18},
      {L"", false, L"one\ntwo", Le("one\ntwo"), 14},
      {L"", true, L"one\ntwo", Le("one\r\ntwo"), 16},
      {L"", false, L"", "", 0},
  };
  for (const auto& c : cases) {
    std::remove(file.c_str());
    writer.prefix = c.prefix;
    const int result = c.format ? writer.WriteFormat(L"%s", c.text) : writer.Write(c.text);
    EXPECT_EQ(Contents(), c.bytes) << testing::PrintToString(std::wstring(c.text));
    EXPECT_EQ(result, c.result) << testing::PrintToString(std::wstring(c.text));
  }
}

TEST_F(LogWriteTest, AppendsSurrogatePairsWithoutByteOrderMark) {
  writer.Write(L"a");
  // Returns 6: four bytes for the surrogate pair and two for é. The first write produced no
  // byte-order mark, so the file starts with 'a'.
  EXPECT_EQ(writer.Write(L"\U0001F600\u00e9"), 6);
  EXPECT_EQ(Contents(), std::string("a\0\x3D\xD8\x00\xDE\xE9\0", 8));
  struct stat info;
  ASSERT_EQ(stat(file.c_str(), &info), 0);
  // The log is created readable and writable by its owner only.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(LogWriteTest, TimestampIsTakenOncePerMessage) {
  qortest::ScopedEnv env;
  // A zone with a known offset sign. The offset is restored right after the write so later tests
  // are unaffected.
  env.Set("TZ", "EST5EDT");
  tzset();
  writer.prefix = L"%timestamp%|%timestamp%";
  writer.Write(L"x\n");
  env.Unset("TZ");
  tzset();
  const std::string text = qortest::AsciiOfUtf16Le(Contents());
  const std::string stamp = text.substr(0, qortest::kTimestampShape.size());
  EXPECT_TRUE(qortest::MatchesShape(stamp, qortest::kTimestampShape)) << text;
  // Both placeholders must show the same stamp, so the time is read once per message.
  EXPECT_EQ(text, stamp + "|" + stamp + " x\n");
  EXPECT_EQ(stamp.substr(19, 2), "-0") << "EST and EDT lie west of UTC";
}

TEST_F(LogWriteTest, LevelZeroTouchesNothing) {
  writer.level = 0;
  EXPECT_EQ(writer.Write(L"text\n"), 0);
  // At level 0 even Reset must create nothing, so the sandbox holds only its own folders.
  writer.Reset();
  EXPECT_TRUE(box.ListAll() ==
              std::vector<std::string>({"config", "data", "home", "registry", "tmp", "work"}));
}

TEST_F(LogWriteTest, ResetWritesTheMarkOnlyInUnicode) {
  writer.Write(L"old");
  writer.unicode = 0;
  // Reset truncates the file. It writes the FF FE mark only when unicode is 1.
  writer.Reset();
  EXPECT_EQ(Contents(), "");
  writer.unicode = 1;
  writer.Reset();
  EXPECT_EQ(Contents(), "\xFF\xFE");
}

TEST_F(LogWriteTest, FailuresWriteNothing) {
  writer.path = CWString((box.work + "/missing/x.log").c_str());
  EXPECT_EQ(writer.Write(L"text"), 0);

  // Drains earlier debug output, so the check below sees only this failure.
  platform::TakeDebugOutput();
  qortest::ScopedEnv env;
  env.Set("QOR_TEST_FILE_FAULTS", "write:112:" + file);
  writer.path = CWString(file.c_str());
  // An injected write failure writes nothing, returns 0 and reports the error code on the debug
  // output.
  EXPECT_EQ(writer.Write(L"text"), 0);
  EXPECT_EQ(platform::TakeDebugOutput(), L"WriteFile failed:  Error 112\r\n");
}

TEST_F(LogWriteTest, ANameThatIsNoRegularFileGivesTheLogUpOnce) {
  const struct {
    const char* name;
    void (*plant)(const std::string& path);
  } cases[] = {
      {"FIFO", [](const std::string& path) { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); }},
      {"folder", [](const std::string& path) { std::filesystem::create_directory(path); }},
      {"link", [](const std::string& path) { std::filesystem::create_symlink("/dev/null", path); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The newline in the name shows up escaped as \x0A in the message.
    const std::string path = box.work + "/" + c.name + "\n.log";
    c.plant(path);
    writer.path = CWString(path.c_str());
    testing::internal::CaptureStderr();
    EXPECT_EQ(writer.Write(L"one\n"), 0);
    EXPECT_EQ(writer.Write(L"two\n"), 0);
    // Two writes give one message, because the log is given up after the first failure.
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Log \"" + box.work + "/" + c.name +
                  "\\x0A.log\" not written: its name holds a link, a folder, a FIFO or a device, "
                  "not a regular file; the run goes on without a log.\n");
  }
}

TEST_F(LogWriteTest, AFullLogBecomesThePreviousOneAndANewOneBegins) {
  // Records of 14 bytes: three fit in the bound of 42.
  writer.maxBytes = 42;
  writer.prefix = L"P";
  const std::string previous = file + ".1";
  std::ofstream(previous) << "older run";
  std::string all;
  for (int i = 0; i < 8; ++i) {
    writer.Write(L"rec" + std::to_wstring(i) + L"\n");
    all += Le("P rec" + std::to_string(i) + "\n");
  }
  // Nothing lost or cut between the two files; each within the bound.
  EXPECT_EQ(Contents(), Le("P rec6\nP rec7\n"));
  EXPECT_EQ(qortest::ReadFileBytes(previous), Le("P rec3\nP rec4\nP rec5\n"));
  // A record larger than the bound is cut to it, ending its line, a surrogate pair kept whole.
  writer.Write(L"0123456789abcdefghi\U0001F600xyz");
  EXPECT_EQ(Contents(), Le("0123456789abcdefghi\n"));
  EXPECT_EQ(qortest::ReadFileBytes(previous), Le("P rec6\nP rec7\n"));
}

TEST_F(LogWriteTest, MovingTheFullLogAsideFollowsNoLink) {
  // "abc" is 6 bytes, so adding "def" would pass 8 and forces the file aside. .1 is a link, and it
  // must be replaced rather than written through.
  writer.maxBytes = 8;
  const std::string previous = file + ".1";
  const std::string victim = box.work + "/victim";
  std::ofstream(victim) << "kept";
  ASSERT_EQ(symlink(victim.c_str(), previous.c_str()), 0);
  writer.Write(L"abc");
  writer.Write(L"def");
  EXPECT_EQ(qortest::ReadFileBytes(victim), "kept");
  EXPECT_EQ(qortest::ReadFileBytes(previous), Le("abc"));
  EXPECT_EQ(Contents(), Le("def"));

  // When the full log cannot be moved aside (a folder holds the name), the log is given up,
  // said once.
  std::remove(previous.c_str());
  std::filesystem::create_directory(previous);
  testing::internal::CaptureStderr();
  // With a folder at .1 the full log cannot be moved aside. Both writes return 0, one message is
  // printed, and the old contents stay.
  EXPECT_EQ(writer.Write(L"ghi"), 0);
  EXPECT_EQ(writer.Write(L"jkl"), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Log \"" + file + "\" not written: it is full and cannot be moved aside to \"" +
                previous + "\" (error 1627); the run goes on without a log.\n");
  EXPECT_EQ(Contents(), Le("def"));
}

TEST_F(LogWriteTest, WritesLastErrorTexts) {
  // 128 bytes is the line's 64 UTF-16 units.
  EXPECT_EQ(writer.WriteLastError(2), 128);
  EXPECT_EQ(Contents(), Le("Last Error = 0x2, \"The system cannot find the file specified.\"\r\n"));
  platform::SetLastError(99999);
  // Code 0 writes nothing, even when the thread's last error is set.
  EXPECT_EQ(writer.WriteLastError(0), 0);
  CWString text = L"kept";
  // A zero code leaves the caller's text untouched.
  FormatLastErrorText(text, 0);
  EXPECT_EQ(text, L"kept");
}

// ASCII capitals are lowered; Ä is not. Per the cases, ".exe", ".com" and ".dll" each become
// ".log", and any other name gets ".log" appended, even one that already ends in it.
TEST(LogFileNameTest, LowerCasesAndReplacesInTheNameOnly) {
  const struct {
    const wchar_t* name;
    const wchar_t* log;
  } cases[] = {
      {L"QorLauncher", L"qorlauncher.log"},
      {L"QORLAUNCHER.EXE", L"qorlauncher.log"},
      {L"qorlauncherl", L"qorlauncherl.log"},
      {L"a.exe.dll", L"a.log.log"},
      {L"tool.com", L"tool.log"},
      {L"x.log", L"x.log.log"},
      {L"Ärger", L"Ärger.log"},
  };
  for (const auto& c : cases) EXPECT_EQ(LogFileName(c.name), c.log) << c.name;
}

TEST(LogWriteDefaultsTest, FreshWriterHasNoPlaceToWrite) {
  LogWrite fresh;
  EXPECT_EQ(fresh.level, 5);
  EXPECT_EQ(fresh.unicode, 1);
  EXPECT_TRUE(fresh.prefix.empty());
  EXPECT_TRUE(fresh.path.empty());
  // Without a path nothing is written and the result is 0.
  EXPECT_EQ(fresh.Write(L"line\n"), 0);
}

}  // namespace
