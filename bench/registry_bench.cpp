// Speed and peak memory of the settings registry: parsing a large hive, a hive at the size limit
// and one past it, keys at the depth limit, cached DWORD reads through the store, and writes (each
// a locked, synced file replacement). QOR_BENCH_REDUCED=1 parses 4 MiB instead of 64 MiB.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/child_run.h"
#include "bench/peak_memory.h"
#include "foundation/reg_storage.h"
#include "platform/linux/registry_format.h"
#include "platform/registry.h"

namespace {

namespace reg = platform::registry;

// 5,000 keys of 5 values each (text, DWORD, binary, expandable text, QWORD).
std::string LargeHiveText() {
  std::string text = "Windows Registry Editor Version 5.00\n\n";
  for (int k = 0; k < 5000; ++k) {
    text += "[HKEY_CURRENT_USER\\Software\\Bench\\Group" + std::to_string(k % 50) + "\\Key" +
            std::to_string(k) + "]\n";
    text += "\"Name\"=\"value number " + std::to_string(k) + "\"\n";
    text += "\"Count\"=dword:0000" + std::to_string(1000 + k % 9000) + "\n";
    text += "\"Blob\"=hex:01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f,10\n";
    text += "\"Path\"=hex(2):25,00,48,00,4f,00,4d,00,45,00,25,00,00,00\n";
    text += "\"Big\"=hex(b):01,00,00,00,00,00,00,00\n\n";
  }
  return text;
}

// The user hive in a temporary config folder for the benchmark's duration.
class TemporaryUserHive {
 public:
  explicit TemporaryUserHive(const std::string& text) {
    folder_ =
        std::filesystem::temp_directory_path() / ("qor_bench_registry_" + std::to_string(getpid()));
    std::filesystem::create_directories(folder_ / "qorlauncher");
    std::ofstream(folder_ / "qorlauncher" / "user.reg") << text;
    setenv("XDG_CONFIG_HOME", folder_.c_str(), 1);
  }
  ~TemporaryUserHive() { std::filesystem::remove_all(folder_); }

 private:
  std::filesystem::path folder_;
};

// Builds the text before the peak is reset, so the reported peakBytes is the process's whole
// high-water mark, with the text itself in it, not only what parsing adds.
void BM_ParseHive5000Keys(benchmark::State& state) {
  const std::string text = LargeHiveText();
  qorbench::ResetPeakResident();
  for (auto _ : state) {
    // The parsed hive is a temporary that is destroyed at the end of this statement, so each timed
    // iteration covers both building and freeing the tree.
    benchmark::DoNotOptimize(reg::ParseHive(text, L"HKEY_CURRENT_USER"));
  }
  state.counters["bytes"] = static_cast<double>(text.size());
  state.counters["peakBytes"] = qorbench::PeakResidentBytes();
}
BENCHMARK(BM_ParseHive5000Keys)->Unit(benchmark::kMillisecond);

// Up to `bytes` of small keys with one DWORD each: the most tree per byte of file.
std::string ManySmallKeysText(size_t bytes) {
  std::string text = "Windows Registry Editor Version 5.00\n\n";
  char key[96];
  for (int k = 0;; ++k) {
    const int length =
        std::snprintf(key, sizeof key, "[HKEY_CURRENT_USER\\S\\K%08d]\n\"v\"=dword:00000001\n", k);
    // Stops before a record would pass `bytes`, so the text never exceeds the limit; the 96-byte
    // buffer easily holds one 51-byte record.
    if (text.size() + static_cast<size_t>(length) > bytes) return text;
    text.append(key, static_cast<size_t>(length));
  }
}

void BM_ParseHiveAtTheSizeLimit(benchmark::State& state) {
  const std::string text = ManySmallKeysText(qorbench::Reduced() ? 4u << 20 : 64u << 20);
  qorbench::ResetPeakResident();
  // Reads the peak right after the reset, so peakGrowthBytes is what the parse adds on top of the
  // resident size, including the text already built.
  const double before = qorbench::PeakResidentBytes();
  size_t keys = 0;
  for (auto _ : state) {
    const reg::ParsedHive parsed = reg::ParseHive(text, L"HKEY_CURRENT_USER");
    // Reads the child count of the root's first subkey. With this text every K key sits under the
    // single path S, so the count is the number of keys parsed, 82,240 in the reduced run.
    keys = parsed.root->subkeys.begin()->second->subkeys.size();
  }
  state.counters["bytes"] = static_cast<double>(text.size());
  state.counters["keys"] = static_cast<double>(keys);
  state.counters["peakGrowthBytes"] = qorbench::PeakResidentBytes() - before;
}
// One iteration only, so the peak growth is that of a single parse of the 4 or 64 MiB text.
BENCHMARK(BM_ParseHiveAtTheSizeLimit)->Unit(benchmark::kMillisecond)->Iterations(1);

// 1,000 keys 512 levels deep, parsed and freed.
void BM_ParseAndFreeKeysAtTheDepthLimit(benchmark::State& state) {
  std::string text = "Windows Registry Editor Version 5.00\n\n";
  // Each key is K<k> followed by 511 "\k" steps, so it is 512 levels deep. The distinct K number
  // makes the 1,000 keys separate chains rather than one shared path.
  for (int k = 0; k < 1000; ++k) {
    text += "[HKEY_CURRENT_USER\\K" + std::to_string(k);
    for (int level = 1; level < 512; ++level) text += "\\k";
    text += "]\n";
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(reg::ParseHive(text, L"HKEY_CURRENT_USER"));
  }
  state.counters["bytes"] = static_cast<double>(text.size());
}
BENCHMARK(BM_ParseAndFreeKeysAtTheDepthLimit)->Unit(benchmark::kMillisecond);

// A sparse user hive of 65 MiB: refused by its size, nothing read.
void BM_OpenKeyInAHiveOverTheLimit(benchmark::State& state) {
  const TemporaryUserHive hive("Windows Registry Editor Version 5.00\n");
  const std::string file = std::string(getenv("XDG_CONFIG_HOME")) + "/qorlauncher/user.reg";
  // Extending a header-only file to 65 << 20 bytes (68,157,440) leaves a hole, so the over-limit
  // hive takes almost no disk and is never written out.
  if (truncate(file.c_str(), 65 << 20) != 0) {
    state.SkipWithError("the hive could not be made sparse");
    return;
  }
  qorbench::ResetPeakResident();
  const double before = qorbench::PeakResidentBytes();
  for (auto _ : state) {
    reg::Key key;
    benchmark::DoNotOptimize(
        reg::OpenKey(reg::Root::CurrentUser, L"Software", reg::Access::Read, reg::kView64, key));
  }
  state.counters["peakGrowthBytes"] = qorbench::PeakResidentBytes() - before;
}
BENCHMARK(BM_OpenKeyInAHiveOverTheLimit)->Unit(benchmark::kMicrosecond);

void BM_CachedGetDword10000(benchmark::State& state) {
  const TemporaryUserHive hive(LargeHiveText());
  // 4007 % 50 is 7, so this key exists in LargeHiveText, and its Count line is dword:00005007.
  RegStorage store(L"CU\\Software\\Bench\\Group7\\Key4007", 1, 0);
  store.UseBaseKeyAsSection();
  qorbench::ResetPeakResident();
  for (auto _ : state) {
    // Ten thousand reads per iteration, so the reported time is for the whole batch, not for one
    // read.
    for (int i = 0; i < 10000; ++i) benchmark::DoNotOptimize(store.GetDword(L"Count", L"", 0));
  }
  state.counters["peakBytes"] = qorbench::PeakResidentBytes();
}
BENCHMARK(BM_CachedGetDword10000)->Unit(benchmark::kMillisecond);

void BM_Write100Values(benchmark::State& state) {
  const TemporaryUserHive hive(
      "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\Bench]\n\n");
  RegStorage store(L"CU\\Software\\Bench", 0, 0);
  std::uint32_t round = 0;
  qorbench::ResetPeakResident();
  for (auto _ : state) {
    // The counter changes every iteration, so each write stores a value that differs from the one
    // already in the hive.
    ++round;
    for (int i = 0; i < 100; ++i) {
      // A hundred separate writes, Value0 to Value99, each measured as its own call rather than as
      // one batch.
      benchmark::DoNotOptimize(store.WriteDword(round, L"Value" + std::to_wstring(i), L""));
    }
  }
  state.counters["peakBytes"] = qorbench::PeakResidentBytes();
}
BENCHMARK(BM_Write100Values)->Unit(benchmark::kMillisecond);

}  // namespace
