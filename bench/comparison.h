// Benchmark helper: comparisons between child runs, their sizes and their counters (the medians
// of each side's times, their quotients and each side's peak resident memory).
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "bench/child_run.h"

namespace qorbench {

// Runs a comparison once per size, timed by hand in milliseconds: `reducedSize` alone under
// QOR_BENCH_REDUCED, else each of `sizes`.
inline void CompareAtSizes(benchmark::internal::Benchmark* bench, std::int64_t reducedSize,
                           std::initializer_list<std::int64_t> sizes) {
  if (Reduced()) {
    bench->Arg(reducedSize);
  } else {
    for (const std::int64_t size : sizes) bench->Arg(size);
  }
  bench->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
}

// Reported as "<name>_s", the median of `seconds`.
struct TimeSeries {
  const char* name;
  const std::vector<double>& seconds;
};

// Reported as "<name>", the median of `over` divided by the median of `under`.
struct TimeQuotient {
  const char* name;
  const std::vector<double>& over;
  const std::vector<double>& under;
};

// Reported as "<name>_peak_MiB".
struct PeakMemory {
  const char* name;
  long kib;
};

// Marks the run failed when a child process failed, then sets the counters.
inline void ReportComparison(benchmark::State& state, bool failed,
                             std::initializer_list<TimeSeries> times,
                             std::initializer_list<TimeQuotient> quotients,
                             std::initializer_list<PeakMemory> peaks) {
  if (failed) state.SkipWithError("a child process failed");
  for (const TimeSeries& time : times) {
    state.counters[std::string(time.name) + "_s"] = Median(time.seconds);
  }
  for (const TimeQuotient& quotient : quotients) {
    state.counters[quotient.name] = Median(quotient.over) / Median(quotient.under);
  }
  for (const PeakMemory& peak : peaks) {
    state.counters[std::string(peak.name) + "_peak_MiB"] = static_cast<double>(peak.kib) / 1024;
  }
}

}  // namespace qorbench
