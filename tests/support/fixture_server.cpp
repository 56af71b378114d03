// Starts and drives the Python fixture server; its control port speaks JSON over HTTP.
#include "tests/support/fixture_server.h"

#include <arpa/inet.h>
#include <cjson/cJSON.h>
#include <curl/curl.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <strings.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "context/curl_handles.h"
#include "server/cjson_handles.h"

namespace qortest {

namespace {

// The curl write callback: it appends each chunk to the std::string passed as write data and
// returns the full byte count, because a smaller return makes curl abort the transfer.
size_t Collect(char* bytes, size_t size, size_t count, void* out) {
  static_cast<std::string*>(out)->append(bytes, size * count);
  return size * count;
}

// Decodes base64 by feeding six bits per alphabet character into `bits` and emitting a byte
// whenever eight or more are pending. Other characters, such as '=' padding and line breaks, are
// skipped, and leftover bits are dropped. Example: "TWE=" gives T=19 and W=22, so bits=1238 with
// count 12, which emits (1238>>4)&0xFF=77 ('M'); E=4 then emits 0x61 ('a').
std::string DecodeBase64(const std::string& text) {
  static const std::string kAlphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  unsigned bits = 0;
  int count = 0;
  for (const char c : text) {
    const size_t value = kAlphabet.find(c);
    if (value == std::string::npos) continue;
    // `bits` keeps growing, but the unsigned shift discards high bits and only the lowest count+8
    // bits are ever read.
    bits = (bits << 6) | static_cast<unsigned>(value);
    count += 6;
    if (count >= 8) {
      count -= 8;
      out.push_back(static_cast<char>((bits >> count) & 0xFF));
    }
  }
  return out;
}

// Yields "" when the member is absent or not a string, so a recorded request with a missing field
// still parses.
std::string Text(const cJSON* object, const char* name) {
  const cJSON* item = cJSON_GetObjectItemCaseSensitive(object, name);
  return cJSON_IsString(item) ? item->valuestring : "";
}

}  // namespace

// Names compare without regard to case, and repeated headers come back in their recorded order.
std::vector<std::string> RecordedRequest::Header(const std::string& name) const {
  std::vector<std::string> values;
  for (const auto& [key, value] : headers) {
    if (strcasecmp(key.c_str(), name.c_str()) == 0) values.push_back(value);
  }
  return values;
}

std::string FixtureCertDir() { return QOR_BUILD_DIR "/test-certs"; }

// Binding to port 0 lets the system pick a free port, which getsockname reads back. The socket is
// closed without listening, so connections to that port are refused. The result is 0 if any step
// fails.
int ClosedLoopbackPort() {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof(address);
  int port = 0;
  if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&address), size) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0) {
    port = ntohs(address.sin_port);
  }
  if (fd >= 0) close(fd);
  return port;
}

FixtureServer::FixtureServer(const std::string& cert, FixturePorts ports) {
  const std::string script = QOR_SOURCE_DIR "/tests/fixtures/http/fixture_server.py";
  const std::string certDir = FixtureCertDir();
  // Debian's interpreter, which has the GSS-API module the Negotiate routes need.
  std::vector<std::string> args = {"/usr/bin/python3", script};
  if (!cert.empty()) args.insert(args.end(), {"--cert-dir", certDir, "--cert", cert});
  if (ports == FixturePorts::Default) args.emplace_back("--default-ports");
  // argv points into `args`, which must stay alive until posix_spawn returns.
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);

  // Both pipes are close-on-exec, so the child keeps only the copies dup2'd onto its descriptors 0
  // and 1.
  int in[2], out[2];
  if (pipe2(in, O_CLOEXEC) != 0) return;
  if (pipe2(out, O_CLOEXEC) != 0) {
    close(in[0]);
    close(in[1]);
    return;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent drops the child's ends so that a read on out[0] sees end-of-file once the child
  // closes its output.
  close(in[0]);
  close(out[1]);
  // The write end of the child's stdin stays open for the object's lifetime and is closed only in
  // the destructor.
  stdinFd_ = in[1];
  if (spawned != 0) {
    close(out[0]);
    return;
  }
  pid_ = pid;

  // Reads until the first newline, end of input or 20 s without data. If the READY line never
  // arrives or does not match, the ports stay 0 and Ready() is false.
  std::string line;
  pollfd poller{out[0], POLLIN, 0};
  while (line.find('\n') == std::string::npos && poll(&poller, 1, 20000) > 0) {
    char buffer[256];
    const ssize_t got = read(out[0], buffer, sizeof(buffer));
    if (got <= 0) break;
    line.append(buffer, static_cast<size_t>(got));
  }
  close(out[0]);
  int http = 0, https = 0, control = 0, silent = 0;
  if (std::sscanf(line.c_str(), "READY http=%d https=%d control=%d silent=%d", &http, &https,
                  &control, &silent) == 4) {
    httpPort_ = http;
    httpsPort_ = https;
    controlPort_ = control;
    silentPort_ = silent;
  }
}

// Closes the server's stdin, sends SIGTERM and waits so the child is reaped.
FixtureServer::~FixtureServer() {
  if (stdinFd_ >= 0) close(stdinFd_);
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
  }
}

std::string FixtureServer::HttpUrl(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(httpPort_) + path;
}

std::string FixtureServer::HttpsUrl(const std::string& path) const {
  return "https://127.0.0.1:" + std::to_string(httpsPort_) + path;
}

// With a body this is a POST of exactly body->size() bytes; with nullptr it is a GET. The empty
// proxy setting keeps curl from using a proxy named in the environment. The result is "" when the
// server is not ready or the transfer fails.
std::string FixtureServer::Control(const std::string& path, const std::string* body) {
  const CurlHandlePtr handle(curl_easy_init());
  if (!handle || !Ready()) return "";
  const std::string url = "http://127.0.0.1:" + std::to_string(controlPort_) + path;
  std::string reply;
  curl_easy_setopt(handle.get(), CURLOPT_URL, url.c_str());
  curl_easy_setopt(handle.get(), CURLOPT_PROXY, "");
  curl_easy_setopt(handle.get(), CURLOPT_WRITEFUNCTION, Collect);
  curl_easy_setopt(handle.get(), CURLOPT_WRITEDATA, &reply);
  if (body != nullptr) {
    curl_easy_setopt(handle.get(), CURLOPT_POSTFIELDSIZE, static_cast<long>(body->size()));
    curl_easy_setopt(handle.get(), CURLOPT_POSTFIELDS, body->c_str());
  }
  return curl_easy_perform(handle.get()) == CURLE_OK ? reply : "";
}

bool FixtureServer::Load(const std::string& scriptJson) {
  // Acceptance is judged only by the reply containing the quoted word ok.
  return Control("/script", &scriptJson).find("\"ok\"") != std::string::npos;
}

bool FixtureServer::Reset() {
  const std::string empty;
  return Control("/reset", &empty).find("\"ok\"") != std::string::npos;
}

std::vector<std::string> FixtureServer::Holds() {
  std::vector<std::string> paths;
  // An empty or unparsable reply gives a null document, and iterating over it yields no items.
  const JsonPtr json(cJSON_Parse(Control("/holds", nullptr).c_str()));
  const cJSON* item = nullptr;
  cJSON_ArrayForEach(item, json.get()) {
    if (cJSON_IsString(item)) paths.emplace_back(item->valuestring);
  }
  return paths;
}

std::vector<RecordedRequest> FixtureServer::Requests() {
  std::vector<RecordedRequest> requests;
  const JsonPtr json(cJSON_Parse(Control("/requests", nullptr).c_str()));
  const cJSON* item = nullptr;
  cJSON_ArrayForEach(item, json.get()) {
    RecordedRequest request;
    request.method = Text(item, "method");
    request.target = Text(item, "target");
    request.path = Text(item, "path");
    request.query = Text(item, "query");
    // The body travels base64-encoded in the JSON and is decoded back to raw bytes here.
    request.body = DecodeBase64(Text(item, "body"));
    request.initiator = Text(item, "initiator");
    request.tls = cJSON_IsTrue(cJSON_GetObjectItemCaseSensitive(item, "tls"));
    const cJSON* pair = nullptr;
    // Headers arrive as [name, value] pairs; a pair whose two items are not both strings is
    // skipped.
    cJSON_ArrayForEach(pair, cJSON_GetObjectItemCaseSensitive(item, "headers")) {
      const cJSON* name = cJSON_GetArrayItem(pair, 0);
      const cJSON* value = cJSON_GetArrayItem(pair, 1);
      if (cJSON_IsString(name) && cJSON_IsString(value)) {
        request.headers.emplace_back(name->valuestring, value->valuestring);
      }
    }
    requests.push_back(std::move(request));
  }
  return requests;
}

}  // namespace qortest
