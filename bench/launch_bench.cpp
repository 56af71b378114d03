// A dashboard launch end to end, the launcher built with the test key against the same work done
// by standard tools: a seeded runtime served over loopback, each side a child process in a
// temporary HOME; medians of five alternating rounds and each child's peak resident memory.
// Warm: checks of manifest, zip and files, the skipping extraction pass and the client start.
// Cold: the downloads and extraction as well. Republished: a second runtime served under the
// first one's names, started over the first one's cache, against its own cold start.
// QOR_BENCH_REDUCED=1 runs one small runtime of each kind; QOR_BENCH_LAUNCH_SIZES (megabytes,
// comma-separated, e.g. "50,200,800") runs only MD5 runtimes of those sizes, the ones of 800 MB
// and more holding one 512 MiB incompressible entry, for the peak memory's flatness.
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench/child_run.h"
#include "bench/comparison.h"
#include "bench/seeded_bytes.h"
#include "tests/support/fixture_server.h"
#include "tests/support/test_signing.h"

namespace {

namespace fs = std::filesystem;
using qorbench::ChildRun;
using qorbench::Median;
using qorbench::RunChild;

constexpr int kRounds = 5;
constexpr char kFakeClient[] = "#!/bin/sh\nexit 0\n";

enum Kind { kMd5 = 0, kSigned = 1, kRepublished = 2 };

struct Runtime {
  std::vector<std::string> files;  // relative paths inside the package
  std::string manifestMd5;
};

// A runtime of `files` files from `seed` adding up to about `total` bytes, half compressible text
// and half random bytes, with the fake client and, when `big` is not 0, one incompressible entry
// of `big` bytes among them; zipped by Info-ZIP as <served>/rt.zip beside its manifest
// <served>/rt.xml (signed and versioned, or unversioned and trusted through its MD5).
Runtime MakeRuntime(const std::string& root, const std::string& served, int files,
                    std::uint64_t total, bool sign, std::uint64_t seed, std::uint64_t big = 0) {
  Runtime runtime;
  fs::remove_all(root);
  fs::create_directories(root + "/pkg");
  fs::create_directories(served);
  std::mt19937_64 random(seed);
  const std::uint64_t each = (total - std::min(total, big)) / static_cast<std::uint64_t>(files);
  const char* words[] = {"client ", "runtime ", "package ", "session ", "display ", "codec "};
  std::string entries;
  auto add = [&](const std::string& path, const std::string& bytes) {
    runtime.files.push_back(path);
    entries += "      <file id=\"" + std::to_string(runtime.files.size()) + "\" file=\"" + path +
               "\" filehash=\"" + qortest::Md5Hex(bytes) + "\"";
    if (sign) entries += " rsafilehash=\"" + qortest::SignBase64(bytes) + "\"";
    entries += "/>\n";
  };
  std::ofstream(root + "/pkg/qorc") << kFakeClient;
  chmod((root + "/pkg/qorc").c_str(), 0755);
  add("qorc", kFakeClient);
  if (big != 0) {
    fs::create_directories(root + "/pkg/big");
    const std::string bytes = qorbench::SeededBytes(random, big, false, words);
    std::ofstream(root + "/pkg/big/entry.bin", std::ios::binary) << bytes;
    add("big/entry.bin", bytes);
  }
  for (int file = 0; file < files; ++file) {
    const std::string folder = "lib" + std::to_string(file % 20);
    fs::create_directories(root + "/pkg/" + folder);
    const std::uint64_t size = each / 2 + random() % each;
    const std::string bytes = qorbench::SeededBytes(random, size, file % 2 == 0, words);
    const std::string path = folder + "/f" + std::to_string(file) + ".bin";
    std::ofstream(root + "/pkg/" + path, std::ios::binary) << bytes;
    add(path, bytes);
  }
  const std::string zip = served + "/rt.zip";
  fs::remove(zip);
  if (RunChild({"zip", "-q", "-r", zip, "."}, root + "/pkg").status != 0) {
    std::fprintf(stderr, "zip failed\n");
  }
  fs::remove_all(root);
  std::ifstream zipFile(zip, std::ios::binary);
  const std::string zipBytes((std::istreambuf_iterator<char>(zipFile)),
                             std::istreambuf_iterator<char>());
  std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<qormanifest";
  xml += sign ? " version=\"12.5\">\n" : ">\n";
  xml += "  <platformpackagemap>\n";
  for (const char* plat : {"linux-x64", "linux-ia32", "linux-arm64", "linux-all"}) {
    xml += std::string("    <plat platstring=\"") + plat + "\" package=\"client\"/>\n";
  }
  xml += "  </platformpackagemap>\n  <packagelist>\n";
  xml += "    <package name=\"client\" zippackage=\"rt.zip\" filehash=\"" +
         qortest::Md5Hex(zipBytes) + "\"";
  if (sign) xml += " rsafilehash=\"" + qortest::SignBase64(zipBytes) + "\"";
  xml += ">\n      <launchinfo name=\"qorc\"/>\n" + entries + "    </package>\n  </packagelist>\n";
  if (sign) xml += "  <signature/>\n";
  xml += "</qormanifest>\n";
  const std::string manifest = sign ? qortest::SignManifest(xml) : xml;
  std::ofstream(served + "/rt.xml", std::ios::binary) << manifest;
  runtime.manifestMd5 = qortest::Md5Hex(manifest);
  return runtime;
}

std::string Script(const std::string& served) {
  return R"({"/qor/packages/rt.xml": {"default": {"body_file": ")" + served +
         R"(/rt.xml"}}, "/qor/packages/rt.zip": {"default": {"body_file": ")" + served +
         R"(/rt.zip"}}})";
}

std::string Link(const qortest::FixtureServer& server, const Runtime& runtime) {
  return "qor12://127.0.0.1:" + std::to_string(server.HttpPort()) +
         "/launch?param1=-bench&param2=" + runtime.manifestMd5 +
         "&requires=rt&protocol=H/user/token/login/sid";
}

// `tool` followed by every unpacked file below out/.
std::vector<std::string> OverFiles(std::vector<std::string> tool, const Runtime& runtime) {
  for (const std::string& file : runtime.files) tool.push_back("out/" + file);
  return tool;
}

// Arguments: megabytes, files, kind.
void BM_Launch(benchmark::State& state) {
  const std::uint64_t megabytes = static_cast<std::uint64_t>(state.range(0));
  const int files = static_cast<int>(state.range(1));
  const Kind kind = static_cast<Kind>(state.range(2));
  const bool sign = kind == kSigned;
  const char* tmp = std::getenv("TMPDIR");
  const std::string work =
      std::string(tmp != nullptr ? tmp : "/tmp") + "/qor_bench_launch_" + std::to_string(getpid());
  fs::create_directories(work);
  // The largest sizes carry one entry larger than any buffer the launcher might hold.
  const std::uint64_t big = megabytes >= 800 ? 512ull << 20 : 0;
  const Runtime runtime = MakeRuntime(work + "/tree", work + "/served", files,
                                      megabytes * 1'000'000, sign, 20240613, big);
  Runtime republished;
  if (kind == kRepublished) {
    republished = MakeRuntime(work + "/tree", work + "/served2", files, megabytes * 1'000'000,
                              false, 20250101);
  }

  qortest::FixtureServer server("");
  if (!server.Ready() || !server.Load(Script(work + "/served"))) {
    state.SkipWithError("fixture server did not start");
    return;
  }
  // QOR_BENCH_LAUNCHER_OVERRIDE measures another build of the launcher, for before and after.
  const char* chosen = std::getenv("QOR_BENCH_LAUNCHER_OVERRIDE");
  const std::string launcher = chosen != nullptr ? chosen : QOR_BENCH_LAUNCHER;
  const std::vector<std::string> launch = {launcher, Link(server, runtime)};

  std::vector<double> cold, warm, again, toolsCold, toolsWarm, opensslWarm;
  long coldPeak = 0, warmPeak = 0, toolsPeak = 0;
  bool failed = false;
  auto note = [&](const ChildRun& run, long& peak) {
    failed |= run.status != 0;
    peak = std::max(peak, run.peakKib);
    return run.seconds;
  };
  const std::string home = work + "/ours";
  const std::string tools = work + "/tools";
  for (auto _ : state) {
    for (int round = 0; round < kRounds; ++round) {
      fs::remove_all(home);
      fs::create_directories(home);
      if (kind == kRepublished) {
        long unused = 0;
        server.Load(Script(work + "/served"));
        note(RunChild(launch, home), unused);
        server.Load(Script(work + "/served2"));
        const std::vector<std::string> next = {launcher, Link(server, republished)};
        again.push_back(note(RunChild(next, home), warmPeak));
        fs::remove_all(home);
        fs::create_directories(home);
        cold.push_back(note(RunChild(next, home), coldPeak));
        continue;
      }
      cold.push_back(note(RunChild(launch, home), coldPeak));
      warm.push_back(note(RunChild(launch, home), warmPeak));

      fs::remove_all(tools);
      fs::create_directories(tools + "/out");
      const std::string base = server.HttpUrl("/qor/packages/rt");
      double fetch =
          note(RunChild({"curl", "-s", "-o", "rt.xml", base + ".xml"}, tools), toolsPeak);
      fetch += note(RunChild({"curl", "-s", "-o", "rt.zip", base + ".zip"}, tools), toolsPeak);
      const double extract =
          note(RunChild({"bsdtar", "-xf", "rt.zip", "-C", "out"}, tools), toolsPeak);
      const double client = note(RunChild({tools + "/out/qorc"}, tools), toolsPeak);
      // The same hashing as the launcher: MD5 of manifest and zip, then the files' digests.
      double checks = note(RunChild({"md5sum", "rt.xml", "rt.zip"}, tools), toolsPeak);
      double opensslChecks = checks;
      if (sign) {
        checks += note(RunChild({"sha256sum", "rt.xml", "rt.zip"}, tools), toolsPeak);
        checks += note(RunChild(OverFiles({"sha256sum"}, runtime), tools), toolsPeak);
        opensslChecks +=
            note(RunChild({"openssl", "dgst", "-sha256", "rt.xml", "rt.zip"}, tools), toolsPeak);
        opensslChecks +=
            note(RunChild(OverFiles({"openssl", "dgst", "-sha256"}, runtime), tools), toolsPeak);
      } else {
        checks += note(RunChild(OverFiles({"md5sum"}, runtime), tools), toolsPeak);
        opensslChecks = checks;
      }
      toolsCold.push_back(fetch + extract + checks + client);
      toolsWarm.push_back(checks + client);
      opensslWarm.push_back(opensslChecks + client);
    }
    state.SetIterationTime(Median(kind == kRepublished ? again : cold));
  }
  state.counters["cores"] = std::thread::hardware_concurrency();
  if (kind == kRepublished) {
    qorbench::ReportComparison(state, failed, {{"republished", again}, {"cold", cold}},
                               {{"republished_over_cold", again, cold}},
                               {{"republished", warmPeak}, {"cold", coldPeak}});
  } else {
    qorbench::ReportComparison(state, failed,
                               {{"cold", cold},
                                {"warm", warm},
                                {"tools_cold", toolsCold},
                                {"tools_warm", toolsWarm},
                                {"openssl_warm", opensslWarm}},
                               {{"cold_over_tools", cold, toolsCold},
                                {"warm_over_tools", warm, toolsWarm},
                                {"warm_over_openssl", warm, opensslWarm}},
                               {{"cold", coldPeak}, {"warm", warmPeak}, {"tools", toolsPeak}});
  }
  fs::remove_all(work);
}

BENCHMARK(BM_Launch)->Apply([](benchmark::internal::Benchmark* bench) {
  if (const char* sizes = std::getenv("QOR_BENCH_LAUNCH_SIZES")) {
    for (const char* at = sizes; *at != '\0';) {
      char* end = nullptr;
      const long megabytes = std::strtol(at, &end, 10);
      if (end == at) break;
      if (megabytes > 0) bench->Args({megabytes, 2000, kMd5});
      at = *end == ',' ? end + 1 : end;
    }
  } else if (qorbench::Reduced()) {
    bench->Args({4, 10, kSigned})->Args({4, 10, kRepublished});
  } else {
    bench->Args({200, 2000, kMd5})
        ->Args({200, 2000, kSigned})
        ->Args({50, 400, kMd5})
        ->Args({50, 4000, kMd5})
        ->Args({50, 20000, kMd5})
        ->Args({200, 2000, kRepublished});
  }
  bench->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
});

}  // namespace
