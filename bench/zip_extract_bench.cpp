// The extraction alone of a zip of 20,000 files, against the same extraction by an older build of
// the runtime library: QOR_BENCH_OLD_EXTRACT names that build's extraction child (made by
// bench/extract_child/build_old.sh); without it only this build is measured.
// QOR_BENCH_REDUCED=1 uses 2,000 files.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bench/child_run.h"
#include "bench/seeded_bytes.h"

namespace {

namespace fs = std::filesystem;

// A seeded runtime shaped as the launch benchmark's: `files` files averaging 2.5 KB in 20
// folders, every other one text, zipped by Info-ZIP; its folder goes with the process.
struct ManyFilesZip {
  explicit ManyFilesZip(int files) {
    const char* tmp = std::getenv("TMPDIR");
    work = std::string(tmp != nullptr ? tmp : "/tmp") + "/qor_bench_extract_" +
           std::to_string(getpid());
    std::mt19937_64 random(20261214);
    const char* words[] = {"client ", "runtime ", "package ", "session ", "display ", "codec "};
    const std::uint64_t each = 2500;
    for (int file = 0; file < files; ++file) {
      const std::string folder = work + "/tree/lib" + std::to_string(file % 20);
      fs::create_directories(folder);
      const std::uint64_t size = each / 2 + random() % each;
      std::ofstream(folder + "/f" + std::to_string(file) + ".bin", std::ios::binary)
          << qorbench::SeededBytes(random, size, file % 2 == 0, words);
    }
    zip = work + "/rt.zip";
    if (qorbench::RunChild({"zip", "-q", "-r", zip, "."}, work + "/tree").status != 0) zip.clear();
    fs::remove_all(work + "/tree");
  }
  ~ManyFilesZip() { fs::remove_all(work); }

  std::string work;
  std::string zip;
};

// One extraction by `child` into a fresh folder: the seconds it reports, or a negative value.
double ExtractOnce(const std::string& child, const ManyFilesZip& zip) {
  const std::string out = zip.work + "/out";
  const std::string result = zip.work + "/seconds";
  fs::remove_all(out);
  fs::remove(result);
  if (qorbench::RunChild({child, zip.zip, out, result}, zip.work).status != 0) return -1;
  double seconds = -1;
  std::ifstream(result) >> seconds;
  return seconds;
}

// Alternating rounds of this build's extraction and, when named, the older one's; each figure the
// median of its rounds, and old/new the median of the rounds' ratios.
void BM_ExtractManyFiles(benchmark::State& state) {
  const int files = qorbench::Reduced() ? 2000 : 20000;
  static const ManyFilesZip zip(files);
  if (zip.zip.empty()) {
    state.SkipWithError("zip not made");
    return;
  }
  const char* oldChild = std::getenv("QOR_BENCH_OLD_EXTRACT");
  const bool compare = oldChild != nullptr && *oldChild != '\0';
  std::vector<double> ours;
  std::vector<double> old;
  std::vector<double> ratios;
  for (auto _ : state) {
    const double mine = ExtractOnce(QOR_BENCH_EXTRACT_CHILD, zip);
    const double theirs = compare ? ExtractOnce(oldChild, zip) : 1;
    if (mine <= 0 || theirs <= 0) {
      state.SkipWithError("zip not extracted");
      return;
    }
    state.SetIterationTime(mine);
    ours.push_back(mine);
    if (compare) {
      old.push_back(theirs);
      ratios.push_back(mine / theirs);
    }
  }
  state.counters["entries"] = files;
  state.counters["new_ms"] = 1000 * qorbench::Median(ours);
  if (compare) {
    state.counters["old_ms"] = 1000 * qorbench::Median(old);
    state.counters["new_per_old"] = qorbench::Median(ratios);
  }
}

}  // namespace

BENCHMARK(BM_ExtractManyFiles)->UseManualTime()->Iterations(9)->Unit(benchmark::kMillisecond);
