// The self-update step when there is nothing to do, as every run meets it, and the version
// marker read against grep over the same file. QOR_BENCH_REDUCED=1 uses a small file.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/child_run.h"
#include "context/launcher_context.h"
#include "platform/file_version.h"
#include "platform/text.h"
#include "runtime/launcher_update.h"

namespace {

namespace fs = std::filesystem;

std::string WorkFolder(const char* name) {
  const char* tmp = std::getenv("TMPDIR");
  return std::string(tmp != nullptr ? tmp : "/tmp") + "/" + name + std::to_string(getpid());
}

// A storage folder of 500 entries: launcher cache folders of older versions and other files.
struct StorageFolder {
  StorageFolder() : path(WorkFolder("qor_bench_storage_")) {
    for (int i = 0; i < 500; ++i) {
      if (i % 5 == 0) {
        fs::create_directories(path + "/qorlauncher-11.0." + std::to_string(i) +
                               ".1-linux-all.zip-cache");
      } else {
        std::ofstream(path + "/runtime" + std::to_string(i) + ".xml") << "x";
      }
    }
  }
  ~StorageFolder() { fs::remove_all(path); }
  std::string path;
};

void BM_SelfUpdateNothingToDo(benchmark::State& state) {
  static const StorageFolder storage;
  for (auto _ : state) {
    LauncherContext context;
    context.binaryStorageFolder = CWString(platform::DecodeUtf8(storage.path + "/"));
    context.modulePath = CWString(platform::DecodeUtf8(QOR_BENCH_LAUNCHER));
    FindLatestCachedLauncher(context);
    ReadOwnFileVersion(context);
    if (DecideLauncherVersion(context) != UPDATE_NOT_NEEDED) state.SkipWithError("update wanted");
  }
}
BENCHMARK(BM_SelfUpdateNothingToDo)->Unit(benchmark::kMicrosecond);

// A file of `mebibytes` MiB with the marker at its end; removed with the process.
struct MarkedFile {
  explicit MarkedFile(int mebibytes) : path(WorkFolder("qor_bench_marker_")) {
    std::ofstream out(path, std::ios::binary);
    const std::string block(1 << 20, 'x');
    for (int i = 0; i < mebibytes; ++i) out << block;
    out << "QOR_VERSION_IDENT=12.5.4.9877";
  }
  ~MarkedFile() { fs::remove(path); }
  std::string path;
};

const std::string& Marked() {
  static const MarkedFile file(qorbench::Reduced() ? 4 : 64);
  return file.path;
}

void BM_ReadFileVersion(benchmark::State& state) {
  const std::wstring path = platform::DecodeUtf8(Marked());
  for (auto _ : state) {
    platform::FileVersion version{};
    if (platform::ReadFileVersion(path, version) != 0) state.SkipWithError("no version");
    benchmark::DoNotOptimize(version);
  }
}
BENCHMARK(BM_ReadFileVersion)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_GrepMarker(benchmark::State& state) {
  const std::string& path = Marked();
  for (auto _ : state) {
    if (qorbench::RunChild({"grep", "-c", "-a", "-F", "QOR_VERSION_IDENT=", path}, "/tmp").status !=
        0) {
      state.SkipWithError("grep failed");
    }
  }
}
BENCHMARK(BM_GrepMarker)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
