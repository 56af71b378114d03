// The room check's pass over a package's directory against the extraction of the same package,
// so the check's share of an unpacking can be read off, and the memory a zip's directory costs
// while an extraction holds it and checks the room. QOR_BENCH_REDUCED=1 uses small packages.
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
#include "bench/peak_memory.h"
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

// A zip of `entries` empty stored files with names of 240 bytes, written field by field (what
// a tool would take minutes to make from files); its directory is about half its bytes.
struct LongNamesZip {
  explicit LongNamesZip(std::uint32_t entries) {
    const char* tmp = std::getenv("TMPDIR");
    path = std::string(tmp != nullptr ? tmp : "/tmp") + "/qor_bench_names_" +
           std::to_string(getpid()) + ".zip";
    std::string locals;
    std::string central;
    // `value` little-endian in `bytes` bytes (more than 8: zeros after it).
    const auto le = [](std::string& to, std::uint64_t value, int bytes) {
      for (int i = 0; i < bytes; ++i) {
        to += static_cast<char>(i < 8 ? (value >> (8 * i)) & 0xFF : 0);
      }
    };
    for (std::uint32_t i = 0; i < entries; ++i) {
      std::string name = "folder/" + std::to_string(i) + "_";
      name.resize(240, 'n');
      const std::uint64_t offset = locals.size();
      // Local header: signature, version, flags, method, time, date, CRC, sizes, lengths.
      le(locals, 0x04034B50, 4);
      le(locals, 20, 2);
      le(locals, 0, 2 + 2 + 2 + 2);
      le(locals, 0, 4 + 4 + 4);
      le(locals, name.size(), 2);
      le(locals, 0, 2);
      locals += name;
      // Central record: made by Unix, then as the local header, then the comment's length,
      // disk, internal and external attributes and the local header's offset.
      le(central, 0x02014B50, 4);
      le(central, (3 << 8) | 20, 2);
      le(central, 20, 2);
      le(central, 0, 2 + 2 + 2 + 2);
      le(central, 0, 4 + 4 + 4);
      le(central, name.size(), 2);
      le(central, 0, 2 + 2 + 2 + 2);
      le(central, 0100644u << 16, 4);
      le(central, offset, 4);
      central += name;
    }
    directoryBytes = central.size();
    std::string end;
    le(end, 0x06054B50, 4);
    le(end, 0, 4);
    le(end, entries & 0xFFFF, 2);
    le(end, entries & 0xFFFF, 2);
    le(end, central.size(), 4);
    le(end, locals.size(), 4);
    le(end, 0, 2);
    std::ofstream(path, std::ios::binary) << locals << central << end;
  }
  ~LongNamesZip() { fs::remove(path); }

  std::string path;
  std::uint64_t directoryBytes = 0;
};

// What an extraction holds before it writes: its reader with the zip's directory, and the room
// check's pass over it. The peak's growth against the directory's own size.
void BM_DirectoryPeakWhileCheckingRoom(benchmark::State& state) {
  static const LongNamesZip zip(qorbench::Reduced() ? 20000 : 200000);
  qorbench::ResetPeakResident();
  const double before = qorbench::PeakResidentBytes();
  for (auto _ : state) {
    std::unique_ptr<ZipReader> reader = ZipReader::Create();
    std::uint64_t total = 0;
    if (reader->OpenFile(zip.path) != ZIP_OK || SumDeclaredSizes(*reader, total) != ZIP_OK) {
      state.SkipWithError("zip not listed");
    }
  }
  state.counters["directoryBytes"] = static_cast<double>(zip.directoryBytes);
  state.counters["peakGrowthBytes"] = qorbench::PeakResidentBytes() - before;
}

BENCHMARK(BM_RoomCheckDirectoryPass)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DirectoryPeakWhileCheckingRoom)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ExtractionOfTheSamePackage)->Unit(benchmark::kMillisecond);

}  // namespace
