// Benchmark helper: runs a program and writes its peak resident memory (KiB, from wait4) to a
// file. A child takes over the peak of the memory its parent had when it started; started from
// this small process instead of the benchmark, the figure is the program's own.
// Usage: qor_bench_peak <peak file> <program> [arguments...]; exits with the program's status.
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

extern char** environ;

int main(int argc, char** argv) {
  if (argc < 3) return 125;
  pid_t pid = 0;
  if (posix_spawnp(&pid, argv[2], nullptr, nullptr, argv + 2, environ) != 0) return 127;
  int status = 0;
  rusage usage{};
  while (wait4(pid, &status, 0, &usage) < 0) {
  }
  if (std::FILE* out = std::fopen(argv[1], "w")) {
    std::fprintf(out, "%ld\n", usage.ru_maxrss);
    std::fclose(out);
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 126;
}
