// Error texts formatted for messages.
#include "foundation/error_text.h"

#include <gtest/gtest.h>

#include "platform/file_writer.h"
#include "platform/last_error.h"

namespace {

TEST(ErrorTextTest, FormatLastError) {
  EXPECT_EQ(FormatLastError(5), L"Last Error = 0x5, \"Access is denied.\"\r\n");
  EXPECT_EQ(FormatLastError(1627),
            L"Last Error = 0x65B, \"Function failed during execution.\"\r\n");
  EXPECT_EQ(FormatLastError(123456), L"");

  // Code 0 stands for what the last failing platform call left.
  int error = 0;
  const platform::FileWriter writer = platform::FileWriter::Open(
      L"/nonexistent-qor-folder/f", platform::FileWriter::Mode::Append, error);
  ASSERT_EQ(error, 3);
  EXPECT_EQ(FormatLastError(0),
            L"Last Error = 0x3, \"The system cannot find the path specified.\"\r\n");
}

}  // namespace
