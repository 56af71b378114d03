// A REST reply read into memory, as the launch, list and registration requests read theirs:
// replies of 1, 4 and 16 MiB (the ceiling) served over loopback HTTP, each GET made the way the
// requesters make it on one reused handle; wall time per reply and the bytes per second.
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "context/launcher_context.h"
#include "server/http_request.h"
#include "tests/support/fixture_server.h"

namespace {

namespace fs = std::filesystem;

// One GET through the request layer; the reply's length, 0 when the transfer failed.
size_t Fetch(LauncherContext& context, const CWString& url) {
  curl_slist* headers = context.PrepareRequest(HTTP_GET, url);
  curl_easy_setopt(context.httpHandle, CURLOPT_HTTPHEADER, headers);
  context.ResetTransferBuffers();
  context.ApplyCommonOptions(url);
  const int result = context.PerformRequest();
  context.FreeProxyHeaderList();
  curl_easy_reset(context.httpHandle);
  curl_slist_free_all(headers);
  return result == CURLE_OK ? context.reply.length : 0;
}

void BM_ReplyIntoMemory(benchmark::State& state) {
  const size_t bytes = static_cast<size_t>(state.range(0)) * 1024 * 1024;
  const char* tmp = std::getenv("TMPDIR");
  const std::string work =
      std::string(tmp != nullptr ? tmp : "/tmp") + "/qor_bench_reply_" + std::to_string(getpid());
  fs::create_directories(work);
  const std::string body = work + "/reply.json";
  std::ofstream(body, std::ios::binary) << std::string(bytes, 'r');

  qortest::FixtureServer server("");
  if (!server.Ready() ||
      !server.Load(R"({"/reply": {"default": {"body_file": ")" + body + R"("}}})")) {
    state.SkipWithError("fixture server not ready");
    fs::remove_all(work);
    return;
  }
  curl_global_init(CURL_GLOBAL_DEFAULT);
  LauncherContext& context = GetLauncherContext();
  if (context.httpHandle == nullptr) {
    context.httpHandles.emplace_back(curl_easy_init());
    context.httpHandle = context.httpHandles.back().get();
  }
  const CWString url(server.HttpUrl("/reply"));
  for (auto _ : state) {
    if (Fetch(context, url) != bytes) {
      state.SkipWithError("reply not read whole");
      break;
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
  fs::remove_all(work);
}

BENCHMARK(BM_ReplyIntoMemory)
    ->Arg(1)
    ->Arg(4)
    ->Arg(16)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
