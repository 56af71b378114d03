// Speed and memory of the file checks (MD5 and RSA-SHA256) against md5sum and sha256sum over
// the same files. QOR_BENCH_REDUCED=1 runs a small set as a smoke run.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bench/private_folder.h"
#include "context/launcher_context.h"
#include "foundation/log_write.h"
#include "platform/text.h"
#include "runtime/runtime_manifest.h"
#include "tests/support/test_signing.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct SetSize {
  int files;              // including the big one
  std::uint64_t total;    // bytes in all
  std::uint64_t bigFile;  // the one large file
};

SetSize ChosenSet() {
  const char* reduced = std::getenv("QOR_BENCH_REDUCED");
  if (reduced != nullptr && *reduced != '\0' && *reduced != '0') {
    return {100, 10'000'000, 4u << 20};
  }
  return {2000, 200'000'000, 32u << 20};
}

// Sizes from 1 KiB to 1 MiB, spread evenly on a log scale, then scaled to fill `total`.
std::vector<std::uint64_t> SmallFileSizes(int count, std::uint64_t total, std::mt19937_64& random) {
  std::uniform_real_distribution<double> exponent(10.0, 20.0);
  std::vector<double> raw(static_cast<size_t>(count));
  for (double& size : raw) size = std::exp2(exponent(random));
  std::vector<std::uint64_t> sizes(raw.size());
  for (int pass = 0; pass < 8; ++pass) {
    double sum = 0;
    for (const double size : raw) sum += size;
    const double scale = static_cast<double>(total) / sum;
    for (size_t i = 0; i < raw.size(); ++i) {
      raw[i] = std::clamp(raw[i] * scale, 1024.0, 1048576.0);
      sizes[i] = static_cast<std::uint64_t>(raw[i]);
    }
  }
  return sizes;
}

std::string RandomBytes(std::uint64_t size, std::mt19937_64& random) {
  std::string bytes(size, '\0');
  for (std::uint64_t i = 0; i < size; i += 8) {
    const std::uint64_t word = random();
    std::memcpy(bytes.data() + i, &word, std::min<std::uint64_t>(8, size - i));
  }
  return bytes;
}

// Peak and current resident memory of this process in KiB, from /proc/self/status.
std::uint64_t StatusKib(const std::string& field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with(field + ":")) return std::stoull(line.substr(field.size() + 1));
  }
  return 0;
}

// Starts the peak resident memory afresh from the current resident memory.
void ResetPeakResident() { std::ofstream("/proc/self/clear_refs") << "5"; }

// Runs `program` with `args` (no shell), its output discarded; its exit status.
// The largest peak resident memory (KiB, from wait4) of a program RunQuietly started.
long childPeakKib = 0;

int RunQuietly(const std::string& program, const std::vector<std::string>& args,
               const std::vector<std::string>& options = {}) {
  // Started through the peak helper, which reports the program's own peak.
  std::string helper = QOR_BENCH_PEAK_CHILD;
  static const qorbench::PrivateFolder folder;
  std::string peakFile = folder.Path() + "/peak";
  std::vector<char*> argv = {helper.data(), peakFile.data()};
  std::string name = program;
  argv.push_back(name.data());
  std::vector<std::string> optionCopies = options;
  for (std::string& option : optionCopies) argv.push_back(option.data());
  std::vector<std::string> copies = args;
  for (std::string& arg : copies) argv.push_back(arg.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int error = posix_spawnp(&pid, helper.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) return -1;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
  }
  long peakKib = 0;
  std::ifstream(peakFile) >> peakKib;
  childPeakKib = std::max(childPeakKib, peakKib);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The generated files, an MD5 manifest and a signed manifest over them, loaded.
class BenchSet {
 public:
  BenchSet() {
    const SetSize set = ChosenSet();
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern =
        std::string(tmp != nullptr && *tmp == '/' ? tmp : "/tmp") + "/qor-bench-XXXXXX";
    root_ = mkdtemp(pattern.data()) != nullptr ? pattern : "";
    const std::string cache = root_ + "/pkg.zip-cache/";
    fs::create_directory(cache);

    std::mt19937_64 random(20261213);
    std::vector<std::uint64_t> sizes =
        SmallFileSizes(set.files - 1, set.total - set.bigFile, random);
    sizes.insert(sizes.begin() + static_cast<std::ptrdiff_t>(sizes.size() / 2), set.bigFile);
    std::string md5Entries;
    std::string signedEntries;
    for (size_t i = 0; i < sizes.size(); ++i) {
      const std::string name = std::to_string(i) + ".bin";
      const std::string bytes = RandomBytes(sizes[i], random);
      qortest::WriteFile(cache + name, bytes);
      paths.push_back(cache + name);
      bytesTotal += bytes.size();
      md5Entries += "<file file=\"" + name + "\" filehash=\"" + qortest::Md5Hex(bytes) + "\"/>\n";
      signedEntries +=
          "<file file=\"" + name + "\" rsafilehash=\"" + qortest::SignBase64(bytes) + "\"/>\n";
    }
    WarmCache();

    g_LogWrite.level = 0;
    LauncherContext& context = GetLauncherContext();
    context.clientPlatform = L"linux-x64";
    context.binaryStorageFolder = platform::DecodeUtf8(root_ + "/");
    Load(md5Manifest, "md5.xml", "", md5Entries, "");
    Load(signedManifest, "signed.xml", " version=\"2\"", signedEntries, "<signature/>");
  }
  ~BenchSet() {
    std::error_code ignored;
    if (!root_.empty()) fs::remove_all(root_, ignored);
  }

  RuntimeManifest md5Manifest;
  RuntimeManifest signedManifest;
  std::vector<std::string> paths;
  std::uint64_t bytesTotal = 0;
  double md5sumSeconds = 0;     // one run of md5sum, once measured
  double sha256sumSeconds = 0;  // one run of sha256sum, once measured
  double opensslSeconds = 0;    // one run of openssl dgst -sha256, once measured

 private:
  void WarmCache() const {
    std::vector<char> buffer(1 << 20);
    for (const std::string& path : paths) {
      std::ifstream in(path, std::ios::binary);
      while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()))) {
      }
    }
  }

  void Load(RuntimeManifest& manifest, const std::string& name, const std::string& rootAttributes,
            const std::string& entries, const std::string& signature) const {
    const std::string xml =
        "<qormanifest" + rootAttributes +
        "><platformpackagemap><plat platstring=\"linux-x64\" package=\"p\"/>"
        "</platformpackagemap><packagelist><package name=\"p\" zippackage=\"pkg.zip\">\n" +
        entries + "</package></packagelist>" + signature + "</qormanifest>\n";
    qortest::WriteFile(root_ + "/" + name, signature.empty() ? xml : qortest::SignManifest(xml));
    if (manifest.Load(platform::DecodeUtf8(root_ + "/" + name)) != 0 ||
        manifest.files.size() != paths.size()) {
      std::abort();
    }
  }

  std::string root_;
};

BenchSet& Set() {
  static BenchSet set;
  return set;
}

// Runs the body once per iteration; reports MB/s, the machine's cores and the peak resident
// memory (of the child process for a tool, else of this process), and returns the mean seconds
// of one iteration.
template <typename Body>
double Measure(benchmark::State& state, Body body, bool child = false) {
  BenchSet& set = Set();
  ResetPeakResident();
  childPeakKib = 0;
  const std::uint64_t startKib = StatusKib("VmRSS");
  double seconds = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    if (!body()) state.SkipWithError("check failed");
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  const double perIteration =
      seconds / static_cast<double>(std::max<int64_t>(state.iterations(), 1));
  state.counters["MB/s"] = static_cast<double>(set.bytesTotal) / 1e6 / perIteration;
  state.counters["cores"] = static_cast<double>(sysconf(_SC_NPROCESSORS_ONLN));
  if (child) {
    state.counters["child_peak_rss_MiB"] = static_cast<double>(childPeakKib) / 1024.0;
    return perIteration;
  }
  state.counters["peak_rss_MiB"] = static_cast<double>(StatusKib("VmHWM")) / 1024.0;
  state.counters["rss_growth_MiB"] =
      static_cast<double>(StatusKib("VmHWM") - std::min(startKib, StatusKib("VmHWM"))) / 1024.0;
  state.counters["files"] = static_cast<double>(set.paths.size());
  return perIteration;
}

void BM_Md5sum(benchmark::State& state) {
  BenchSet& set = Set();
  set.md5sumSeconds = Measure(
      state, [&] { return RunQuietly("md5sum", set.paths) == 0; }, true);
}
BENCHMARK(BM_Md5sum)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_Sha256sum(benchmark::State& state) {
  BenchSet& set = Set();
  set.sha256sumSeconds = Measure(
      state, [&] { return RunQuietly("sha256sum", set.paths) == 0; }, true);
}
BENCHMARK(BM_Sha256sum)->UseRealTime()->Unit(benchmark::kMillisecond);

// A second SHA-256 peer: coreutils' sha256sum does not use the processor's SHA instructions.
void BM_OpensslSha256(benchmark::State& state) {
  BenchSet& set = Set();
  set.opensslSeconds = Measure(
      state,
      [&] {
        return RunQuietly("openssl", set.paths, {"dgst", "-sha256"}) == 0;
      },
      true);
}
BENCHMARK(BM_OpensslSha256)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_ValidateFilesMd5(benchmark::State& state) {
  BenchSet& set = Set();
  const double seconds = Measure(state, [&] { return set.md5Manifest.ValidateFiles(); });
  if (set.md5sumSeconds > 0) state.counters["vs_md5sum"] = set.md5sumSeconds / seconds;
}
BENCHMARK(BM_ValidateFilesMd5)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_ValidateFilesSignature(benchmark::State& state) {
  BenchSet& set = Set();
  const double seconds = Measure(state, [&] { return set.signedManifest.ValidateFiles(); });
  if (set.sha256sumSeconds > 0) state.counters["vs_sha256sum"] = set.sha256sumSeconds / seconds;
  if (set.opensslSeconds > 0) state.counters["vs_openssl"] = set.opensslSeconds / seconds;
}
BENCHMARK(BM_ValidateFilesSignature)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
