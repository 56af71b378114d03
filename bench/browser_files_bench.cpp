// Reading Firefox's profile list as -register does, for lists of 1,000 to 100,000 profiles (to
// 10,000 with QOR_BENCH_REDUCED=1): the time per profile should not grow with the list.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/child_run.h"
#include "foundation/system_properties.h"
#include "session/firefox_profiles.h"

namespace {

namespace fs = std::filesystem;

// A home folder whose profiles.ini lists `count` profiles as Firefox writes them, one of them
// the default, behind an install section; the folder and the environment go with it.
class ProfilesHome {
 public:
  explicit ProfilesHome(int count) {
    const char* tmp = std::getenv("TMPDIR");
    folder_ = fs::path(tmp != nullptr ? tmp : "/tmp") /
              ("qor_bench_profiles_" + std::to_string(getpid()) + "_" + std::to_string(count));
    fs::create_directories(folder_ / ".mozilla/firefox");
    std::ofstream ini(folder_ / ".mozilla/firefox/profiles.ini", std::ios::binary);
    ini << "[Install4F96D1932A9F858E]\nDefault=p0.default\nLocked=1\n\n";
    for (int i = 0; i < count; ++i) {
      ini << "[Profile" << i << "]\nName=user" << i << "\nIsRelative=1\nPath=p" << i << ".default\n"
          << (i == count / 2 ? "Default=1\n" : "") << "\n";
    }
    ini << "[General]\nStartWithLastProfile=1\nVersion=2\n";
    bytes_ = static_cast<double>(fs::file_size(folder_ / ".mozilla/firefox/profiles.ini"));
    if (const char* home = std::getenv("HOME")) oldHome_ = home;
    setenv("HOME", folder_.c_str(), 1);
    SetFolderProperties();
  }
  ~ProfilesHome() {
    setenv("HOME", oldHome_.c_str(), 1);
    SetFolderProperties();
    fs::remove_all(folder_);
  }
  ProfilesHome(const ProfilesHome&) = delete;
  ProfilesHome& operator=(const ProfilesHome&) = delete;

  double Bytes() const { return bytes_; }

 private:
  fs::path folder_;
  std::string oldHome_;
  double bytes_ = 0;
};

void BM_FindFirefoxProfiles(benchmark::State& state) {
  const ProfilesHome home(static_cast<int>(state.range(0)));
  std::vector<APath> profiles;
  for (auto _ : state) {
    FindFirefoxProfileFiles(profiles);
    if (profiles.size() != 1) state.SkipWithError("the default profile was not found");
  }
  state.SetComplexityN(state.range(0));
  state.counters["bytes"] = home.Bytes();
  state.counters["perProfile"] = benchmark::Counter(
      static_cast<double>(state.range(0)),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
// The smoke run stops at 10,000 profiles: the largest list takes seconds and 200 MB.
void ProfileCounts(benchmark::internal::Benchmark* benchmark) {
  benchmark->Arg(1000)->Arg(10000);
  if (!qorbench::Reduced()) benchmark->Arg(100000);
}
BENCHMARK(BM_FindFirefoxProfiles)
    ->Apply(ProfileCounts)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

}  // namespace
