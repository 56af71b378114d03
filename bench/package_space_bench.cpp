// The room check's pass over a package's directory against the extraction of the same package,
// so the check's share of an unpacking can be read off. QOR_BENCH_REDUCED=1 uses a small package.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>

#include "bench/child_run.h"
#include "bench/seeded_bytes.h"
#include "runtime/package_space.h"
#include "runtime/zip_reader.h"

namespace {

namespace fs = std::filesystem;

// A seeded package of `files` random files of 20 KiB in 30 folders, zipped by Info-ZIP; its
// folder goes with the process.
struct SeededPackage {
  explicit SeededPackage(int files) {
    const char* tmp = std::getenv("TMPDIR");
    work =
        std::string(tmp != nullptr ? tmp : "/tmp") + "/qor_bench_space_" + std::to_string(getpid());
    std::mt19937_64 random(20240506);
    const char* words[] = {"runtime "};
    for (int file = 0; file < files; ++file) {
      const std::string folder = work + "/tree/pkg/d" + std::to_string(file % 30);
      fs::create_directories(folder);
      std::ofstream(folder + "/f" + std::to_string(file) + ".bin", std::ios::binary)
          << qorbench::SeededBytes(random, 20 * 1024, false, words);
    }
    zip = work + "/package.zip";
    if (qorbench::RunChild({"zip", "-q", "-r", zip, "pkg"}, work + "/tree").status != 0) {
      zip.clear();
    }
  }
  ~SeededPackage() { fs::remove_all(work); }

  std::string work;
  std::string zip;
};

int Files() { return qorbench::Reduced() ? 200 : 3000; }

const std::string& Package() {
  static const SeededPackage package(Files());
  return package.zip;
}

void BM_RoomCheckDirectoryPass(benchmark::State& state) {
  const std::string& zip = Package();
  std::uint64_t total = 0;
  for (auto _ : state) {
    if (SumDeclaredSizes(zip, total) != ZIP_OK) state.SkipWithError("zip not listed");
    benchmark::DoNotOptimize(total);
  }
  state.counters["entries"] = Files();
}

void BM_ExtractionOfTheSamePackage(benchmark::State& state) {
  const std::string& zip = Package();
  const std::string out = fs::path(zip).parent_path().string() + "/out/";
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(out);
    std::unique_ptr<ZipReader> reader = ZipReader::Create();
    state.ResumeTiming();
    if (reader->OpenFile(zip) != ZIP_OK || reader->SaveAll(out) != ZIP_OK) {
      state.SkipWithError("zip not extracted");
    }
  }
  state.counters["entries"] = Files();
}

BENCHMARK(BM_RoomCheckDirectoryPass)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExtractionOfTheSamePackage)->Unit(benchmark::kMillisecond);

}  // namespace
