// Speed of a log message with the launcher's prefix and of expanding settings text against
// the system properties; each reports the process's peak resident memory.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "bench/private_folder.h"
#include "foundation/log_write.h"
#include "foundation/system_properties.h"

namespace {

// VmHWM of /proc/self/status in bytes, 0 when unreadable.
double PeakResidentBytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    // A line reads like "VmHWM:   1234 kB": substr(6) drops the label, stod skips the blanks and
    // stops at " kB", giving 1234 KiB, so 1263616 bytes.
    if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) * 1024;
  }
  return 0;
}

void BM_LogThreeLines(benchmark::State& state) {
  const qorbench::PrivateFolder folder;
  const std::filesystem::path file = folder.Path() + "/qor_bench_log.log";
  // Kept whole and put back after the loop, so benchmarks run later log to the original path with
  // the original prefix.
  const LogWrite saved = g_LogWrite;
  g_LogWrite.path = CWString(file.c_str());
  g_LogWrite.prefix.Format(L"[%08d::%%timestamp%%]", 4242);
  for (auto _ : state) {
    benchmark::DoNotOptimize(Log(1,
                                 L"Arguments:  /opt/q/qorlauncher -action launch\n"
                                 L"Platform x64\nServer https://host:8443\n"));
  }
  g_LogWrite = saved;
  state.counters["peakBytes"] = PeakResidentBytes();
}
BENCHMARK(BM_LogThreeLines);

void BM_ExpandSettingsText(benchmark::State& state) {
  // Both tables are filled before the text is built, so the references below can find their
  // values.
  SetOsVersionProperties();
  SetFolderProperties();
  const wchar_t* references[] = {L"%AppDataFolder%", L"%TEMP%", L"%OS::VersionNT%",
                                 L"%NoSuchName%"};
  CWString text;
  // Each group of four references with four 26-character runs is 152 characters, so 100 references
  // give 3800, and the padding brings the text to 4096.
  for (int i = 0; i < 100; ++i) text.append(references[i % 4]).append(CWString(26, L'x'));
  text.append(CWString(4096 - text.size(), L'x'));
  for (auto _ : state) benchmark::DoNotOptimize(g_SystemProperties.ExpandAll(text));
  state.counters["peakBytes"] = PeakResidentBytes();
}
BENCHMARK(BM_ExpandSettingsText);

}  // namespace
