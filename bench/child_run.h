// Benchmark helper: running a tool or a launcher as a child process in a throw-away HOME and
// measuring it, and the medians of rounds.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "bench/peak_memory.h"

namespace qorbench {

// True when QOR_BENCH_REDUCED asks for the small smoke-run sizes.
inline bool Reduced() {
  const char* reduced = std::getenv("QOR_BENCH_REDUCED");
  return reduced != nullptr && *reduced != '\0' && *reduced != '0';
}

struct ChildRun {
  double seconds = 0;
  long peakKib = 0;
  int status = -1;
};

// Runs `args` (found along PATH) in `folder` with HOME and the XDG folders below it and standard
// output on /dev/null; wall time, the program's own peak RSS from wait4 (through the small peak
// helper, since a child inherits the peak of the memory its parent had), and the exit status
// (-1 when it did not exit normally or could not start).
inline ChildRun RunChild(const std::vector<std::string>& args, const std::string& folder) {
  std::vector<std::string> envText = {"HOME=" + folder,
                                      "XDG_CONFIG_HOME=" + folder + "/config",
                                      "XDG_DATA_HOME=" + folder + "/data",
                                      "TMPDIR=" + folder,
                                      "QOR_TEST_REGISTRY_DIR=" + folder + "/registry",
                                      "PATH=/usr/bin:/bin",
                                      "LC_ALL=C.UTF-8"};
  std::vector<char*> envp;
  for (std::string& entry : envText) envp.push_back(entry.data());
  envp.push_back(nullptr);
  // Started through the peak helper, which reports the program's own peak.
  const std::string peakFile = folder + "/.qor_bench_peak";
  std::vector<std::string> argsCopy = {QOR_BENCH_PEAK_CHILD, peakFile};
  argsCopy.insert(argsCopy.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& arg : argsCopy) argv.push_back(arg.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  ResetPeakResident();
  ChildRun run;
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) == 0) {
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::ifstream peak(peakFile);
    if (!(peak >> run.peakKib)) run.peakKib = usage.ru_maxrss;
  }
  std::remove(peakFile.c_str());
  posix_spawn_file_actions_destroy(&actions);
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return run;
}

inline double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace qorbench
