// Speed of formatting, UTF-8 conversion and replacement on the string classes.
#include <benchmark/benchmark.h>

#include <clocale>

#include "foundation/wide_string.h"

namespace {

void BM_FormatShort(benchmark::State& state) {
  for (auto _ : state) {
    CWString text;
    // One wide literal and one narrow literal go to the same %s conversion in a single format.
    text.Format(L"[%08d::%s] %s\n", 4242, L"2026-12-13_10:00:00+0000", "Starting");
    benchmark::DoNotOptimize(text);
  }
}
BENCHMARK(BM_FormatShort);

void BM_FormatLong(benchmark::State& state) {
  // The 50,000-character argument makes the formatted result about 50,000 wide characters long.
  const CWString argument(50000, L'x');
  for (auto _ : state) {
    CWString text;
    text.Format(L"Arguments: %s\n", argument);
    benchmark::DoNotOptimize(text);
  }
}
BENCHMARK(BM_FormatLong);

std::string OneMebibyteOfText() {
  std::string text;
  while (text.size() < (1 << 20)) text += "plain ascii, caf\xc3\xa9, \xe2\x82\xac, \xe4\xb8\xad ";
  return text;
}

void BM_Utf8ToWide(benchmark::State& state) {
  const std::string text = OneMebibyteOfText();
  for (auto _ : state) benchmark::DoNotOptimize(Utf8ToWide(text));
  // Throughput is counted in UTF-8 input bytes; BM_WideToUtf8 reports no byte count.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_Utf8ToWide);

void BM_WideToUtf8(benchmark::State& state) {
  const std::wstring text = Utf8ToWide(OneMebibyteOfText());
  for (auto _ : state) benchmark::DoNotOptimize(WideToUtf8(text));
}
BENCHMARK(BM_WideToUtf8);

void BM_Replace(benchmark::State& state) {
  const CWString text(Utf8ToWide(OneMebibyteOfText()));
  for (auto _ : state) {
    // The copy is made inside the timed loop, so each timing includes copying the 1 MiB text
    // before every space is replaced by three characters.
    CWString copy = text;
    benchmark::DoNotOptimize(copy.Replace(L" ", L"%20"));
  }
}
BENCHMARK(BM_Replace);

}  // namespace
