// Replays every fuzz corpus file through the fuzz entry functions (built with the ordinary
// compiler), so a finding that joined the corpus stays fixed.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "tests/fuzz/fuzz_targets.h"
#include "tests/support/sandbox.h"

namespace {

namespace fs = std::filesystem;

int Replay(const char* folder, void (*entry)(const std::uint8_t*, std::size_t)) {
  int count = 0;
  for (const auto& file :
       fs::directory_iterator(std::string(QOR_SOURCE_DIR) + "/tests/fuzz/corpus/" + folder)) {
    const std::string bytes = qortest::ReadFileBytes(file.path().string());
    SCOPED_TRACE(file.path().string());
    entry(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    ++count;
  }
  return count;
}

TEST(FuzzCorpusReplay, ParseUrl) { EXPECT_GT(Replay("parse_url", FuzzParseUrl), 0); }

TEST(FuzzCorpusReplay, LaunchLink) { EXPECT_GT(Replay("launch_link", FuzzLaunchLink), 0); }

TEST(FuzzCorpusReplay, LinkContext) { EXPECT_GT(Replay("link_context", FuzzLinkContext), 0); }

}  // namespace
