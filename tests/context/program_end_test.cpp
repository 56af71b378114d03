// The immediate exit keeps what was written before it.
#include "context/program_end.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "platform/console.h"
#include "tests/support/sandbox.h"

namespace {

TEST(ProgramEndDeathTest, ExitWithCodeFlushesEarlierOutput) {
  qortest::Sandbox sandbox;
  const std::string path = sandbox.tmp + "/stdout.txt";
  // Inside the child process stdout is redirected to a file, and the parent reads that file
  // afterwards. The line survives only if ExitWithCode flushes what was written before the process
  // ends with code 7.
  EXPECT_EXIT(
      {
        if (std::freopen(path.c_str(), "w", stdout) == nullptr) std::abort();
        platform::WriteStdout("buffered line\n");
        ExitWithCode(7);
      },
      testing::ExitedWithCode(7), "");
  EXPECT_EQ(qortest::ReadFileBytes(path), "buffered line\n");
}

}  // namespace
