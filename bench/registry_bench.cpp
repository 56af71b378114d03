// Speed and peak memory of the settings registry: parsing a large hive, cached DWORD reads
// through the store, and writes (each a locked, synced file replacement).
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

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

void BM_ParseHive5000Keys(benchmark::State& state) {
  const std::string text = LargeHiveText();
  qorbench::ResetPeakResident();
  for (auto _ : state) {
    benchmark::DoNotOptimize(reg::ParseHive(text, L"HKEY_CURRENT_USER"));
  }
  state.counters["bytes"] = static_cast<double>(text.size());
  state.counters["peakBytes"] = qorbench::PeakResidentBytes();
}
BENCHMARK(BM_ParseHive5000Keys)->Unit(benchmark::kMillisecond);

void BM_CachedGetDword10000(benchmark::State& state) {
  const TemporaryUserHive hive(LargeHiveText());
  RegStorage store(L"CU\\Software\\Bench\\Group7\\Key4007", 1, 0);
  store.UseBaseKeyAsSection();
  qorbench::ResetPeakResident();
  for (auto _ : state) {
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
    ++round;
    for (int i = 0; i < 100; ++i) {
      benchmark::DoNotOptimize(store.WriteDword(round, L"Value" + std::to_wstring(i), L""));
    }
  }
  state.counters["peakBytes"] = qorbench::PeakResidentBytes();
}
BENCHMARK(BM_Write100Values)->Unit(benchmark::kMillisecond);

}  // namespace
