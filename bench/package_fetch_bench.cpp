// Download plus extraction of a launcher package with the launcher's code against curl plus
// bsdtar, each side a child process on a package served over plain HTTP on loopback; reports
// median times of five alternating rounds and each side's peak resident memory.
// QOR_BENCH_REDUCED=1 runs one small package as a smoke run.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bench/child_run.h"
#include "bench/comparison.h"
#include "bench/seeded_bytes.h"
#include "tests/support/fixture_server.h"

namespace {

namespace fs = std::filesystem;
using qorbench::ChildRun;
using qorbench::Median;
using qorbench::Reduced;
using qorbench::RunChild;

constexpr int kRounds = 5;

// A seeded tree of `files` files in `folders` folders adding up to `total` bytes, half of them
// compressible text and half random bytes, zipped by Info-ZIP into `zip`.
void MakePackage(const std::string& root, const std::string& zip, int files, int folders,
                 std::uint64_t total) {
  fs::remove_all(root);
  std::mt19937_64 random(20240506);
  const std::uint64_t each = total / static_cast<std::uint64_t>(files);
  const char* words[] = {"launcher ", "runtime ", "package ", "session ", "manifest ", "cache "};
  for (int file = 0; file < files; ++file) {
    const std::string folder = root + "/pkg/d" + std::to_string(file % folders);
    fs::create_directories(folder);
    const std::uint64_t size = each / 2 + random() % each;
    const std::string bytes = qorbench::SeededBytes(random, size, file % 2 == 0, words);
    std::ofstream(folder + "/f" + std::to_string(file) + ".bin", std::ios::binary) << bytes;
  }
  fs::remove(zip);
  const ChildRun zipped = RunChild({"zip", "-q", "-r", zip, "pkg"}, root);
  if (zipped.status != 0) std::fprintf(stderr, "zip failed\n");
}

void BM_PackageFetchAndExtract(benchmark::State& state) {
  const std::uint64_t megabytes = static_cast<std::uint64_t>(state.range(0));
  const int files = Reduced() ? 100 : static_cast<int>(3000 * megabytes / 200);
  const int folders = Reduced() ? 5 : 60;
  const char* tmp = std::getenv("TMPDIR");
  const std::string work =
      std::string(tmp != nullptr ? tmp : "/tmp") + "/qor_bench_fetch_" + std::to_string(getpid());
  const std::string zip = work + "/package.zip";
  fs::create_directories(work);
  MakePackage(work + "/tree", zip, files, folders, megabytes * 1'000'000);

  qortest::FixtureServer server("");
  if (!server.Ready() ||
      !server.Load(R"({"/package.zip": {"default": {"body_file": ")" + zip + R"("}}})")) {
    state.SkipWithError("fixture server did not start");
    return;
  }
  const std::string url = server.HttpUrl("/package.zip");

  std::vector<double> ours, pair;
  long oursPeak = 0, pairPeak = 0;
  bool failed = false;
  for (auto _ : state) {
    for (int round = 0; round < kRounds; ++round) {
      const std::string oursHome = work + "/ours";
      fs::remove_all(oursHome);
      fs::create_directories(oursHome + "/storage");
      const ChildRun run = RunChild({QOR_BENCH_FETCH_CHILD, url, oursHome + "/storage/"}, oursHome);
      failed |= run.status != 0;
      ours.push_back(run.seconds);
      oursPeak = std::max(oursPeak, run.peakKib);

      const std::string pairHome = work + "/pair";
      fs::remove_all(pairHome);
      fs::create_directories(pairHome + "/out");
      const ChildRun download = RunChild({"curl", "-s", "-o", "package.zip", url}, pairHome);
      const ChildRun extract = RunChild({"bsdtar", "-xf", "package.zip", "-C", "out"}, pairHome);
      failed |= download.status != 0 || extract.status != 0;
      pair.push_back(download.seconds + extract.seconds);
      pairPeak = std::max({pairPeak, download.peakKib, extract.peakKib});
    }
    state.SetIterationTime(Median(ours));
  }
  qorbench::ReportComparison(state, failed, {{"ours", ours}, {"pair", pair}},
                             {{"pair_over_ours", pair, ours}},
                             {{"ours", oursPeak}, {"pair", pairPeak}});
  fs::remove_all(work);
}

BENCHMARK(BM_PackageFetchAndExtract)->Apply([](benchmark::internal::Benchmark* bench) {
  qorbench::CompareAtSizes(bench, 5, {50, 200});
});

}  // namespace
