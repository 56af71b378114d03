// A dashboard launch end to end, the launcher built with the test key against the same work done
// by standard tools: a seeded signed runtime served over loopback, each side a child process in
// a temporary HOME; medians of five alternating rounds and each side's peak resident memory.
// Warm: checks of manifest, zip and files, the skipping extraction pass and the client start.
// Cold: the downloads and extraction as well. QOR_BENCH_REDUCED=1 runs one small runtime.
#include <benchmark/benchmark.h>
#include <sys/stat.h>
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
#include "tests/support/test_signing.h"

namespace {

namespace fs = std::filesystem;
using qorbench::ChildRun;
using qorbench::Median;
using qorbench::RunChild;

constexpr int kRounds = 5;
constexpr char kFakeClient[] = "#!/bin/sh\nexit 0\n";

struct Runtime {
  std::vector<std::string> files;  // relative paths inside the package
  std::string manifestMd5;
};

// A seeded runtime of `files` files adding up to about `total` bytes, half compressible text and
// half random bytes, with the fake client; zipped by Info-ZIP as <served>/rt.zip beside its
// signed manifest <served>/rt.xml.
Runtime MakeRuntime(const std::string& root, const std::string& served, int files,
                    std::uint64_t total) {
  Runtime runtime;
  fs::remove_all(root);
  fs::create_directories(root + "/pkg");
  fs::create_directories(served);
  std::mt19937_64 random(20240613);
  const std::uint64_t each = total / static_cast<std::uint64_t>(files);
  const char* words[] = {"client ", "runtime ", "package ", "session ", "display ", "codec "};
  std::string entries;
  auto add = [&](const std::string& path, const std::string& bytes) {
    runtime.files.push_back(path);
    entries += "      <file id=\"" + std::to_string(runtime.files.size()) + "\" file=\"" + path +
               "\" filehash=\"" + qortest::Md5Hex(bytes) + "\" rsafilehash=\"" +
               qortest::SignBase64(bytes) + "\"/>\n";
  };
  std::ofstream(root + "/pkg/qorc") << kFakeClient;
  chmod((root + "/pkg/qorc").c_str(), 0755);
  add("qorc", kFakeClient);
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
  std::ifstream zipFile(zip, std::ios::binary);
  const std::string zipBytes((std::istreambuf_iterator<char>(zipFile)),
                             std::istreambuf_iterator<char>());
  std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<qormanifest version=\"12.5\">\n";
  xml += "  <platformpackagemap>\n";
  for (const char* plat : {"linux-x64", "linux-ia32", "linux-arm64", "linux-all"}) {
    xml += std::string("    <plat platstring=\"") + plat + "\" package=\"client\"/>\n";
  }
  xml += "  </platformpackagemap>\n  <packagelist>\n";
  xml += "    <package name=\"client\" zippackage=\"rt.zip\" filehash=\"" +
         qortest::Md5Hex(zipBytes) + "\" rsafilehash=\"" + qortest::SignBase64(zipBytes) + "\">\n";
  xml += "      <launchinfo name=\"qorc\"/>\n" + entries + "    </package>\n  </packagelist>\n";
  xml += "  <signature/>\n</qormanifest>\n";
  const std::string manifest = qortest::SignManifest(xml);
  std::ofstream(served + "/rt.xml", std::ios::binary) << manifest;
  runtime.manifestMd5 = qortest::Md5Hex(manifest);
  return runtime;
}

void BM_Launch(benchmark::State& state) {
  const std::uint64_t megabytes = static_cast<std::uint64_t>(state.range(0));
  const int files = std::max(10, static_cast<int>(400 * megabytes / 120));
  const char* tmp = std::getenv("TMPDIR");
  const std::string work =
      std::string(tmp != nullptr ? tmp : "/tmp") + "/qor_bench_launch_" + std::to_string(getpid());
  const std::string served = work + "/served";
  fs::create_directories(work);
  const Runtime runtime = MakeRuntime(work + "/tree", served, files, megabytes * 1'000'000);

  qortest::FixtureServer server("");
  const std::string script = R"({"/qor/packages/rt.xml": {"default": {"body_file": ")" + served +
                             R"(/rt.xml"}}, "/qor/packages/rt.zip": {"default": {"body_file": ")" +
                             served + R"(/rt.zip"}}})";
  if (!server.Ready() || !server.Load(script)) {
    state.SkipWithError("fixture server did not start");
    return;
  }
  const std::string link = "qor12://127.0.0.1:" + std::to_string(server.HttpPort()) +
                           "/launch?param1=-bench&param2=" + runtime.manifestMd5 +
                           "&requires=rt&protocol=H/user/token/login/sid";
  const std::vector<std::string> launch = {QOR_BENCH_LAUNCHER, link};

  std::vector<double> cold, warm, toolsCold, toolsWarm;
  long coldPeak = 0, warmPeak = 0, toolsPeak = 0;
  bool failed = false;
  auto note = [&](const ChildRun& run, long& peak) {
    failed |= run.status != 0;
    peak = std::max(peak, run.peakKib);
    return run.seconds;
  };
  for (auto _ : state) {
    for (int round = 0; round < kRounds; ++round) {
      const std::string home = work + "/ours";
      fs::remove_all(home);
      fs::create_directories(home);
      cold.push_back(note(RunChild(launch, home), coldPeak));
      warm.push_back(note(RunChild(launch, home), warmPeak));

      const std::string tools = work + "/tools";
      fs::remove_all(tools);
      fs::create_directories(tools + "/out");
      const std::string base = server.HttpUrl("/qor/packages/rt");
      double fetch =
          note(RunChild({"curl", "-s", "-o", "rt.xml", base + ".xml"}, tools), toolsPeak);
      fetch += note(RunChild({"curl", "-s", "-o", "rt.zip", base + ".zip"}, tools), toolsPeak);
      double checks = note(RunChild({"md5sum", "rt.zip"}, tools), toolsPeak);
      checks += note(RunChild({"sha256sum", "rt.zip"}, tools), toolsPeak);
      const double extract =
          note(RunChild({"bsdtar", "-xf", "rt.zip", "-C", "out"}, tools), toolsPeak);
      std::vector<std::string> sums = {"sha256sum"};
      for (const std::string& file : runtime.files) sums.push_back("out/" + file);
      checks += note(RunChild(sums, tools), toolsPeak);
      checks += note(RunChild({tools + "/out/qorc"}, tools), toolsPeak);
      toolsCold.push_back(fetch + checks + extract);
      toolsWarm.push_back(checks);
    }
    state.SetIterationTime(Median(cold));
  }
  qorbench::ReportComparison(
      state, failed,
      {{"cold", cold}, {"warm", warm}, {"tools_cold", toolsCold}, {"tools_warm", toolsWarm}},
      {{"tools_over_cold", toolsCold, cold}, {"tools_over_warm", toolsWarm, warm}},
      {{"cold", coldPeak}, {"warm", warmPeak}, {"tools", toolsPeak}});
  fs::remove_all(work);
}

BENCHMARK(BM_Launch)->Apply([](benchmark::internal::Benchmark* bench) {
  qorbench::CompareAtSizes(bench, 4, {4, 120});
});

}  // namespace
