// Replays every fuzz corpus file through the fuzz entry functions (built with the ordinary
// compiler), so a finding that joined the corpus stays fixed.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>

#include "tests/fuzz/fuzz_targets.h"
#include "tests/support/sandbox.h"

namespace {

namespace fs = std::filesystem;

struct FuzzTarget {
  const char* name;
  void (*entry)(const std::uint8_t*, std::size_t);
};

// Test names and messages show the target's name.
void PrintTo(const FuzzTarget& target, std::ostream* out) { *out << target.name; }

// The targets as tests/fuzz/CMakeLists.txt lists them.
const FuzzTarget kTargets[] = {
#include "fuzz_target_table.inc"
};

class FuzzCorpusReplay : public testing::TestWithParam<FuzzTarget> {};

TEST_P(FuzzCorpusReplay, EveryFileOfTheCorpus) {
  int count = 0;
  for (const auto& file : fs::directory_iterator(std::string(QOR_SOURCE_DIR) +
                                                 "/tests/fuzz/corpus/" + GetParam().name)) {
    const std::string bytes = qortest::ReadFileBytes(file.path().string());
    SCOPED_TRACE(file.path().string());
    GetParam().entry(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    ++count;
  }
  EXPECT_GT(count, 0);
}

INSTANTIATE_TEST_SUITE_P(Targets, FuzzCorpusReplay, testing::ValuesIn(kTargets),
                         [](const testing::TestParamInfo<FuzzTarget>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
