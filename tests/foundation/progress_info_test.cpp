// The log-file progress sink: its own level, null texts, error texts and formatted writes, read
// back from the file as UTF-16LE.
#include "foundation/progress_info.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/last_error.h"
#include "tests/support/sandbox.h"
#include "tests/support/utf16_text.h"

namespace {

// Opens the file in binary mode so the UTF-16LE bytes and "\r\n" pairs come back exactly as
// written. A missing file reads as an empty string.
std::string Read(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

class ProgressInfoTest : public ::testing::Test {
 protected:
  // Each test gets a fresh sandbox, so the log file does not exist until the first write that
  // reaches it.
  ProgressInfoTest() : file(box.work + "/progress.log") { sink.SetLogFile(CWString(file)); }
  qortest::Sandbox box;
  std::string file;
  LogWriteProgressInfo sink;
};

TEST_F(ProgressInfoTest, LevelZeroWritesNothing) {
  ProgressInfo& info = sink;
  // SetLevel returns the previous level, so a new sink starts at level 5. At level 0 every write
  // below returns 0 and the file is never created.
  EXPECT_EQ(info.SetLevel(0), 5);
  EXPECT_EQ(info.Write(L"text"), 0);
  EXPECT_EQ(info.WriteLine(L"text"), 0);
  EXPECT_EQ(info.Printf(L"%d", 1), 0);
  EXPECT_EQ(info.WriteLastError(5), 0);
  EXPECT_EQ(info.WriteTime(), 0);
  EXPECT_FALSE(std::filesystem::exists(file));
  // Setting the level back returns the 0 set above.
  EXPECT_EQ(info.SetLevel(10), 0);
  EXPECT_EQ(info.GetLevel(), 10);
}

TEST_F(ProgressInfoTest, NullTextsAndTheLinePrefix) {
  ProgressInfo& info = sink;
  sink.SetPrefix(L"P");
  // A null text writes nothing, so the file still reads empty afterwards.
  info.Write(static_cast<const wchar_t*>(nullptr));
  EXPECT_EQ(Read(file), "");
  info.WriteLine(static_cast<const wchar_t*>(nullptr));
  info.Write(L"a.");
  info.WriteLine(L" (Success).");
  // The prefix "P" and a space begin each WriteLine. A null WriteLine gives "P " and then "\r\n".
  // Write("a.") adds no prefix and no line break, so the next WriteLine continues on the same
  // line: "P" + " " + " (Success)." gives two spaces.
  EXPECT_EQ(Read(file), qortest::Utf16LeOfAscii("P \r\na.P  (Success).\r\n"));
}

TEST_F(ProgressInfoTest, ErrorTextsAndPrintf) {
  ProgressInfo& info = sink;
  platform::SetLastError(5);
  CWString minusOne, zero;
  // An error code of -1 or 0 both use the current last error, which is set to 5 above, and produce
  // the same text with its "\r\n" ending.
  info.GetErrorText(minusOne, -1);
  info.GetErrorText(zero, 0);
  EXPECT_EQ(minusOne, L"Last Error = 0x5, \"Access is denied.\"\r\n");
  EXPECT_EQ(zero, minusOne);
  // "%s" takes a wide string, and the trailing "\n" reaches the file as "\r\n".
  info.Printf(L"Directory '%s' could not be removed. %d\n", L"/a b/", 145);
  info.WriteLastError(32);
  // With no argument, the last error is still 5, so the writes above did not change it.
  info.WriteLastError();
  EXPECT_EQ(Read(file),
            qortest::Utf16LeOfAscii("Directory '/a b/' could not be removed. 145\r\n"
                                    "Last Error = 0x20, \"The process cannot access the file "
                                    "because it is being used by another process.\"\r\n"
                                    "Last Error = 0x5, \"Access is denied.\"\r\n"));
}

}  // namespace
