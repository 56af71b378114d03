// Benchmark helper: the process's peak resident memory, reset before a measurement.
#pragma once

#include <malloc.h>

#include <fstream>
#include <string>

namespace qorbench {

// VmHWM of /proc/self/status in bytes, 0 when unreadable.
inline double PeakResidentBytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) * 1024;
  }
  return 0;
}

// Starts the peak afresh from the current resident size, after handing freed heap back: a child
// started by posix_spawn shares this memory until it runs its program, and its peak counts it.
inline void ResetPeakResident() {
  malloc_trim(0);
  std::ofstream("/proc/self/clear_refs") << "5";
}

}  // namespace qorbench
