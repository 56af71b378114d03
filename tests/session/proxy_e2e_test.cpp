// The launcher's and the client's proxies end to end: dashboard links run against the fixture
// server through real proxy servers, proven by what each proxy logged and the server recorded.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/fixture_server.h"
#include "tests/support/probe_record.h"
#include "tests/support/proxy_peers.h"
#include "tests/support/runtime_fixture.h"
#include "tests/support/sandbox.h"
#include "tests/support/silent_listener.h"
#include "tests/support/test_signing.h"
#include "tests/support/utf16_text.h"

namespace qortest {
namespace {

namespace fs = std::filesystem;

constexpr char kLaunchPath[] = "/qor/api/v2/sessions/launch/P";

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

size_t Count(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

// Which way the launcher's transfers went.
enum class Path { Direct, Tinyproxy, TinyproxyConnect, Microsocks, Twistd, None };

class ProxyE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server_.Ready());
    for (const char* user : {"alice:", "bob:", "u:"}) sandbox_.Secret(Base64(user + password_));
    // The fake client is handed the proxy variables on purpose.
    sandbox_.AllowSecretsIn(Record());
    tinyproxy_ = ProxyPeer::Tinyproxy(password_);
    ASSERT_TRUE(tinyproxy_->Ready()) << tinyproxy_->Error();
    microsocks_ = ProxyPeer::Microsocks(password_);
    ASSERT_TRUE(microsocks_->Ready()) << microsocks_->Error();
    twistd_ = ProxyPeer::TwistdSocks();
    ASSERT_TRUE(twistd_->Ready()) << twistd_->Error();
    stunnel_ = ProxyPeer::Stunnel("good", tinyproxy_->Port());
    ASSERT_TRUE(stunnel_->Ready()) << stunnel_->Error();
    otherStunnel_ = ProxyPeer::Stunnel("otherca", tinyproxy_->Port());
    ASSERT_TRUE(otherStunnel_->Ready()) << otherStunnel_->Error();
    built_ = BuildRuntime({});
    const std::string folder = sandbox_.root + "/served/";
    fs::create_directories(folder);
    std::ofstream(folder + "rt.xml") << built_.manifest;
    std::ofstream(folder + "rt.zip") << built_.zip;
    script_ = "\"/qor/packages/rt.xml\": {\"default\": {\"status\": 200, \"body_file\": \"" +
              folder + "rt.xml\"}}, \"/qor/packages/rt.zip\": {\"default\": {\"status\": 200, " +
              "\"body_file\": \"" + folder +
              "rt.zip\"}}, \"/fetch\": {\"default\": " + "{\"status\": 200, \"body\": \"ok\"}}";
    ASSERT_TRUE(server_.Load("{" + script_ + "}"));
  }

  std::string Pw() const { return password_; }
  std::string Port(const std::unique_ptr<ProxyPeer>& peer) const {
    return std::to_string(peer->Port());
  }
  std::string Record() const { return sandbox_.tmp + "/qorc-record"; }
  std::string LogText() const {
    return AsciiOfUtf16Le(ReadFileBytes(sandbox_.home + "/.qorc-webcache/qorlauncher.log"));
  }

  // A dashboard link to the server on `host` over HTTP, or HTTPS with `https`.
  std::string Link(const std::string& host = "127.0.0.1", bool https = false,
                   const std::string& extra = "") const {
    const int port = https ? server_.HttpsPort() : server_.HttpPort();
    return "qor12://" + host + ":" + std::to_string(port) +
           "/launch?param1=x&param2=" + built_.manifestMd5 + "&requires=rt" + extra +
           "&protocol=" + (https ? "S" : "H") + "/user/token/login/sid";
  }

  // The route that serves a PAC file whose function returns `pac`; "" for an empty `pac`.
  static std::string PacRoute(const std::string& pac) {
    if (pac.empty()) return "";
    return "\"/proxy.pac\": {\"default\": {\"status\": 200, \"headers\": "
           "[[\"Content-Type\", \"application/x-ns-proxy-autoconfig\"]], \"body\": "
           "\"function FindProxyForURL(url, host) { return '" +
           pac + "'; }\"}}";
  }

  // A run with the server's replies plus `routes`, `input` on standard input.
  RunResult Run(const std::vector<std::string>& args, EnvList env = {},
                const std::string& routes = "", const std::string& input = "") {
    env.emplace_back("QORC_FAKE_RECORD", Record());
    env.emplace_back("QOR_TEST_CA_FILE", FixtureCertDir() + "/ca.pem");
    env.emplace_back("QOR_TEST_TRANSFER_TIMEOUTS_S", "10");
    fs::remove(Record());
    fs::remove(Record() + ".fetch");
    // Every run downloads again.
    fs::remove_all(sandbox_.home + "/.qorc-webcache");
    logs_ = {tinyproxy_->Log().size(), microsocks_->Log().size(), twistd_->Log().size()};
    server_.Reset();
    EXPECT_TRUE(server_.Load("{" + script_ + (routes.empty() ? "" : ", " + routes) + "}"));
    launched_ = false;
    return RunProgram(sandbox_, LauncherPath(Edition::Main64), args, env, input);
  }

  // A command-line launch from the server's HTTP or HTTPS port, whose reply links the runtime
  // there; `more` follows the launch options.
  RunResult Launch(bool https, const std::vector<std::string>& more, const EnvList& env = {},
                   const std::string& routes = "", const std::string& input = "") {
    const std::string url = https ? server_.HttpsUrl("") : server_.HttpUrl("");
    std::vector<std::string> args = {"-action", "launch",    "-url", url,         "-profileid",
                                     "P",       "-username", "u",    "-password", password_};
    args.insert(args.end(), more.begin(), more.end());
    const std::string reply = "\"" + std::string(kLaunchPath) +
                              "\": {\"default\": {\"body\": \"{\\\"uriQorLauncher\\\": \\\"" +
                              Link("127.0.0.1", https) + "\\\"}\"}}";
    RunResult result = Run(args, env, reply + (routes.empty() ? "" : ", " + routes), input);
    launched_ = true;
    return result;
  }

  // What each proxy logged during the last run.
  std::string NewLog(const std::unique_ptr<ProxyPeer>& peer, size_t index) const {
    return peer->Log().substr(std::min(logs_[index], peer->Log().size()));
  }

  // The launch request and downloads the server saw, each with the header `name`'s values
  // joined.
  std::vector<std::string> Transfers(const std::string& header) {
    std::vector<std::string> seen;
    for (const RecordedRequest& request : server_.Requests()) {
      const bool download = request.method == "GET" && request.path.starts_with("/qor/packages/");
      if (!download && !(request.method == "POST" && request.path == kLaunchPath)) continue;
      std::string values;
      for (const std::string& value : request.Header(header)) values += value;
      seen.push_back(request.path + " " + header + ":" + values);
    }
    return seen;
  }

  // The run went the `path` way and, unless `path` is None, started the client.
  void ExpectPath(const RunResult& result, Path path, const std::string& name) {
    const std::string tiny = NewLog(tinyproxy_, 0);
    const std::string socks5 = NewLog(microsocks_, 1);
    const std::string socks4 = NewLog(twistd_, 2);
    const std::string logs = "\n--- tinyproxy\n" + tiny + "\n--- microsocks\n" + socks5 +
                             "\n--- twistd\n" + socks4 + "\n--- launcher\n" + LogText() +
                             "\n--- stderr\n" + result.err;
    const bool started = path != Path::None;
    const std::string ended =
        " exit " + std::to_string(result.exitCode) + " signal " + std::to_string(result.signal);
    EXPECT_EQ(result.exitCode == 0, started) << name << ended << logs;
    EXPECT_EQ(ParseQorcRecord(started ? AwaitFile(Record()) : ReadFileBytes(Record())).present,
              started)
        << name << logs;
    if (path == Path::None) return;
    EXPECT_EQ(Contains(tiny, "Request (file descriptor") || Contains(tiny, "CONNECT"),
              path == Path::Tinyproxy || path == Path::TinyproxyConnect)
        << name << logs;
    EXPECT_EQ(Contains(socks5, "connected to"), path == Path::Microsocks) << name << logs;
    EXPECT_EQ(Contains(socks4, "authorized"), path == Path::Twistd) << name << logs;
    const std::vector<std::string> via = Transfers("Via");
    ASSERT_EQ(via.size(), launched_ ? 3u : 2u) << name << logs;
    for (const std::string& download : via) {
      EXPECT_EQ(Contains(download, "tinyproxy"), path == Path::Tinyproxy) << name << download;
    }
    for (const std::string& download : Transfers("Proxy-Authorization")) {
      EXPECT_TRUE(download.ends_with("Proxy-Authorization:")) << name << download;
    }
  }

  // The settings key of the launcher with `values`.
  void Settings(const std::string& values) const {
    qortest::WriteLauncherSettings(sandbox_, values);
  }

  Sandbox sandbox_;
  FixtureServer server_;
  const std::string password_ = sandbox_.Secret(MakeRunPassword());
  std::unique_ptr<ProxyPeer> tinyproxy_;
  std::unique_ptr<ProxyPeer> microsocks_;
  std::unique_ptr<ProxyPeer> twistd_;
  std::unique_ptr<ProxyPeer> stunnel_;
  std::unique_ptr<ProxyPeer> otherStunnel_;
  BuiltRuntime built_;
  std::string script_;
  std::vector<size_t> logs_;
  bool launched_ = false;  // the last run was a command-line launch
};

TEST_F(ProxyE2E, LauncherProxyFromTheEnvironmentAndTheLink) {
  const std::string tiny = "http://alice:" + Pw() + "@127.0.0.1:" + Port(tinyproxy_);
  const std::string socks5 = "127.0.0.1:" + Port(microsocks_);
  const std::string deadLink = "&qorlauncher_proxy=http://127.0.0.1:1";
  struct Case {
    std::string name;
    std::string host;
    bool https;
    std::string extra;
    EnvList env;
    Path path;
  };
  const std::vector<Case> cases = {
      {"http proxy", "127.0.0.1", false, "", {{"QORLAUNCHER_PROXY", tiny}}, Path::Tinyproxy},
      {"http proxy, https server",
       "127.0.0.1",
       true,
       "",
       {{"QORLAUNCHER_PROXY", tiny}},
       Path::TinyproxyConnect},
      {"http proxy, wrong password",
       "127.0.0.1",
       false,
       "",
       {{"QORLAUNCHER_PROXY", "http://alice:wrong@127.0.0.1:" + Port(tinyproxy_)}},
       Path::None},
      {"https proxy",
       "127.0.0.1",
       false,
       "",
       {{"QORLAUNCHER_PROXY", "https://alice:" + Pw() + "@127.0.0.1:" + Port(stunnel_)}},
       Path::Tinyproxy},
      {"https proxy of another CA",
       "127.0.0.1",
       false,
       "",
       {{"QORLAUNCHER_PROXY", "https://alice:" + Pw() + "@127.0.0.1:" + Port(otherStunnel_)}},
       Path::None},
      {"socks5h by name beats a dead link proxy",
       "localhost",
       false,
       deadLink,
       {{"QORLAUNCHER_PROXY", "socks5h://bob:" + Pw() + "@" + socks5}},
       Path::Microsocks},
      {"socks5 resolves the name itself",
       "localhost",
       false,
       "",
       {{"QORLAUNCHER_PROXY", "socks5://bob:" + Pw() + "@" + socks5}},
       Path::Microsocks},
      {"socks5 wrong password",
       "localhost",
       false,
       "",
       {{"QORLAUNCHER_PROXY", "socks5://bob:wrong@" + socks5}},
       Path::None},
      {"socks5 credentials from the environment",
       "127.0.0.1",
       false,
       "",
       {{"QORLAUNCHER_PROXY", "socks5://" + socks5}, {"QORLAUNCHER_PROXY_CRED", "bob:" + Pw()}},
       Path::Microsocks},
      {"socks4 with a user id",
       "127.0.0.1",
       false,
       "",
       {{"QORLAUNCHER_PROXY", "socks4://carol@127.0.0.1:" + Port(twistd_)}},
       Path::Twistd},
      {"socks4a by name",
       "localhost",
       false,
       "",
       {{"QORLAUNCHER_PROXY", "socks4a://127.0.0.1:" + Port(twistd_)}},
       Path::Twistd},
      {"None beside a link proxy",
       "127.0.0.1",
       false,
       "&qorlauncher_proxy=http://127.0.0.1:" + Port(tinyproxy_),
       {{"QORLAUNCHER_PROXY", "None"}},
       Path::Direct},
      {"link proxy with credentials",
       "127.0.0.1",
       false,
       "&qorlauncher_proxy=%7Bhttp://alice:" + Pw() + "@127.0.0.1:" + Port(tinyproxy_) + "%7D",
       {},
       Path::Tinyproxy},
      {"nothing", "127.0.0.1", false, "", {}, Path::Direct},
  };
  for (const Case& c : cases) {
    const RunResult result = Run({Link(c.host, c.https, c.extra)}, c.env);
    ExpectPath(result, c.path, c.name);
    if (c.name == "socks5h by name beats a dead link proxy") {
      EXPECT_TRUE(Contains(NewLog(microsocks_, 1), "connected to localhost:")) << c.name;
    }
    if (c.name == "socks5 resolves the name itself") {
      EXPECT_TRUE(Contains(NewLog(microsocks_, 1), "connected to 127.0.0.1:")) << c.name;
    }
    if (c.name == "socks4 with a user id") {
      EXPECT_TRUE(Contains(NewLog(twistd_, 2), "user b'carol'")) << c.name;
    }
  }
}

TEST_F(ProxyE2E, SystemProxyFromVariablesPacAndTheTestAnswer) {
  const std::string tiny = "127.0.0.1:" + Port(tinyproxy_);
  const std::string socks5 = "127.0.0.1:" + Port(microsocks_);
  const std::string pacUrl = "pac+" + server_.HttpUrl("/proxy.pac");
  const std::string answerFile = sandbox_.tmp + "/system-proxy";
  const EnvList credentials = {{"QORLAUNCHER_PROXY_CRED", "alice:" + Pw()},
                               {"QOR_TEST_SYSTEM_PROXY", answerFile}};
  struct Case {
    std::string name;
    bool https;
    EnvList env;
    std::string pac;     // served at /proxy.pac when not empty
    std::string answer;  // the test answer's lines when not empty
    Path path;
  };
  const std::vector<Case> cases = {
      {"variable with credentials",
       false,
       {{"http_proxy", "http://alice:" + Pw() + "@" + tiny}, {"HTTP_PROXY", "http://saved:1"}},
       "",
       "",
       Path::Tinyproxy},
      {"variable bypassed by no_proxy",
       false,
       {{"http_proxy", "http://alice:" + Pw() + "@" + tiny}, {"no_proxy", "127.0.0.1"}},
       "",
       "",
       Path::Direct},
      {"PAC PROXY", false, {{"http_proxy", pacUrl}}, "PROXY " + tiny, "", Path::Tinyproxy},
      {"PAC SOCKS5", false, {{"http_proxy", pacUrl}}, "SOCKS5 " + socks5, "", Path::Microsocks},
      {"PAC SOCKS", false, {{"http_proxy", pacUrl}}, "SOCKS " + socks5, "", Path::Microsocks},
      {"PAC DIRECT", false, {{"http_proxy", pacUrl}}, "DIRECT", "", Path::Direct},
      {"answer: discovery names the TLS proxy", true, credentials, "",
       "discovery=127.0.0.1:" + Port(stunnel_), Path::TinyproxyConnect},
      {"answer: per-scheme static proxy", false, credentials, "",
       "discovery=fail\nstatic=https=127.0.0.1:1;http=" + tiny, Path::Tinyproxy},
      {"answer: bypassed after failed discovery", false, credentials, "",
       "discovery=fail\nbypass=*.test;127.0.0.*\nstatic=" + tiny, Path::Direct},
  };
  for (const Case& c : cases) {
    EnvList env = c.env;
    if (c.answer.empty()) {
      const bool socks = c.path == Path::Microsocks;
      env.emplace_back("QORLAUNCHER_PROXY_CRED", (socks ? "bob:" : "alice:") + Pw());
    } else {
      std::ofstream(answerFile) << c.answer << "\n";
    }
    const RunResult result =
        Run({"-v", Link("127.0.0.1", c.https, "&qorlauncher_proxy=%7B%7D")}, env, PacRoute(c.pac));
    if (!c.pac.empty()) {
      size_t fetches = 0;
      for (const RecordedRequest& request : server_.Requests()) {
        fetches += request.path == "/proxy.pac" ? 1 : 0;
      }
      EXPECT_EQ(fetches, 1u) << c.name;
    }
    ExpectPath(result, c.path, c.name);
    const std::string log = LogText();
    EXPECT_FALSE(Contains(log, Pw())) << c.name;
    if (c.name == "variable with credentials") {
      // The client sees only the launcher's saved copy of the variables.
      const QorcRecord client = ParseQorcRecord(ReadFileBytes(Record()));
      EXPECT_EQ(client.variables[4], "");
      EXPECT_EQ(client.variables[5], "http://saved:1");
      EXPECT_TRUE(Contains(
          log, "scheme 'http://alice:" + std::string(Pw().size(), '*') + "@" + tiny + "'  => http"))
          << log;
    }
  }
}

// A system proxy lookup through a PAC script that never returns, allocates without end, or is
// never served ends at its bound, counts as no proxy, and the launch goes on directly.
TEST_F(ProxyE2E, RunawaySystemProxyLookupsEndAndTheLaunchGoesDirect) {
  SilentListener silent;
  ASSERT_NE(silent.Port(), 0);
  const std::string pacFile = sandbox_.tmp + "/runaway.pac";
  struct Case {
    const char* name;
    std::string script;  // "" asks the silent server for the script
    EnvList hooks;
    std::string reason;
  };
  const Case cases[] = {
      {"endless loop",
       "function FindProxyForURL(u, h) { while (true) {} }",
       {{"QOR_TEST_SYSTEM_PROXY_DEADLINE_S", "3"}},
       "no answer within 3 s"},
      {"allocating",
       "function FindProxyForURL(u, h) { var a = []; var i = 0; while (true) a.push('x' + i++); }",
       {{"QOR_TEST_SYSTEM_PROXY_MEMORY_MB", "64"}},
       "it used more than 64 MiB"},
      {"silent PAC server",
       "",
       {{"QOR_TEST_SYSTEM_PROXY_DEADLINE_S", "3"}},
       "no answer within 3 s"},
  };
  for (const Case& c : cases) {
    EnvList env = c.hooks;
    if (c.script.empty()) {
      env.emplace_back("http_proxy",
                       "pac+http://127.0.0.1:" + std::to_string(silent.Port()) + "/proxy.pac");
    } else {
      std::ofstream(pacFile) << c.script << "\n";
      env.emplace_back("http_proxy", "pac+file://" + pacFile);
    }
    const RunResult result =
        Run({"-v", Link("127.0.0.1", false, "&qorlauncher_proxy=%7B%7D")}, env);
    ExpectPath(result, Path::Direct, c.name);
    EXPECT_TRUE(Contains(
        LogText(), "System proxy lookup abandoned: " + c.reason + "; no system proxy found.\r\n"))
        << c.name << "\n"
        << LogText();
  }
}

// A library planted where libproxy or the loader would take it from never runs in the lookup's
// helper: the launcher starts again without the entry (saying so), and the helper gets neither
// variable even when the launcher keeps them; the PAC script still runs and the client gets the
// user's values back.
TEST_F(ProxyE2E, PlantedLibrariesNeverRunInTheSystemProxyHelper) {
  const std::string tiny = "127.0.0.1:" + Port(tinyproxy_);
  const std::string planted = fs::canonical(sandbox_.root).string() + "/planted";
  fs::create_directories(planted);
  // libproxy loads every module of its folder; its PAC runner needs the script engine, which
  // the planted one stands in for.
  fs::copy_file(QOR_MODULE_PROBE, planted + "/planted.so");
  fs::copy_file(QOR_SCRIPT_ENGINE_PROBE, planted + "/libjavascriptcoregtk-4.0.so.18");
  struct Case {
    std::string variable;
    std::string value;
    std::string ran;  // the probe's mark when it runs
    bool restart;
  };
  const std::vector<Case> cases = {
      {"PX_MODULE_PATH", planted, planted + "/planted.so.ran", true},
      {"LD_LIBRARY_PATH", "/usr/lib:" + planted, planted + "/libjavascriptcoregtk-4.0.so.18.ran",
       true},
      {"PX_MODULE_PATH", planted, planted + "/planted.so.ran", false},
      {"LD_LIBRARY_PATH", planted, planted + "/libjavascriptcoregtk-4.0.so.18.ran", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.variable + (c.restart ? "" : ", the launcher kept it"));
    fs::remove(c.ran);
    EnvList env = {{"http_proxy", "pac+" + server_.HttpUrl("/proxy.pac")},
                   {"QORLAUNCHER_PROXY_CRED", "alice:" + Pw()},
                   {c.variable, c.value}};
    // The launcher starts again but keeps what it was given.
    if (!c.restart) env.emplace_back("QOR_TEST_RESTART_KEEPS_ENTRIES", "1");
    const RunResult result = Run({"-v", Link("127.0.0.1", false, "&qorlauncher_proxy=%7B%7D")}, env,
                                 PacRoute("PROXY " + tiny));
    ExpectPath(result, Path::Tinyproxy, c.variable);
    EXPECT_FALSE(fs::exists(c.ran)) << "the planted library ran";
    EXPECT_TRUE(Contains(LogText(), "Started again without the entry \"" + planted + "\" of " +
                                        c.variable + ": " + c.variable + " names " + planted +
                                        "/, outside the folders trusted for libraries.\r\n"))
        << LogText();
    const QorcRecord client = ParseQorcRecord(ReadFileBytes(Record()));
    ASSERT_EQ(client.variables.size(), 9u);
    EXPECT_EQ(client.variables[c.variable == "LD_LIBRARY_PATH" ? 6 : 7], c.value);
  }
}

TEST_F(ProxyE2E, HttpsProxyNeedsHttpsDefault) {
  Settings("\"QORLAUNCHER_HTTPSDEFAULT\"=dword:00000000\n");
  const RunResult result = Run(
      {Link()}, {{"QORLAUNCHER_PROXY", "https://alice:" + Pw() + "@127.0.0.1:" + Port(stunnel_)}});
  ExpectPath(result, Path::None, "https proxy without https default");
}

TEST_F(ProxyE2E, ClientGetsItsProxyAndTheLaunchersCredentials) {
  const std::string tiny = "127.0.0.1:" + Port(tinyproxy_);
  const std::string launcher = "http://alice:" + Pw() + "@" + tiny;
  struct Case {
    std::string name;
    std::string clientProxy;  // the link's qor_proxy
    EnvList env;
    std::vector<std::string> variables;  // QOR_PROXY, QOR_PROXY_CRED, LAUNCHER_PROXY
    std::string fetched;
  };
  const std::vector<Case> cases = {
      {"same proxy",
       "http://" + tiny,
       {{"QORLAUNCHER_PROXY", launcher}},
       {launcher, "alice:" + Pw(), launcher},
       "qor=200\nlauncher=200\n"},
      {"same proxy and user",
       "http://alice@" + tiny,
       {{"QORLAUNCHER_PROXY", launcher}},
       {launcher, "alice:" + Pw(), launcher},
       "qor=200\nlauncher=200\n"},
      {"another proxy type",
       "socks5://" + tiny,
       {{"QORLAUNCHER_PROXY", launcher}},
       {"socks5://" + tiny, "", launcher},
       ""},
      {"none", "none", {}, {"direct://", "", ""}, ""},
      {"socks5 launcher proxy",
       "",
       {{"QORLAUNCHER_PROXY", "socks5://127.0.0.1:" + Port(microsocks_)},
        {"QORLAUNCHER_PROXY_CRED", "bob:" + Pw()}},
       {"", "", "socks5://bob:" + Pw() + "@127.0.0.1:" + Port(microsocks_)},
       "launcher=200\n"},
  };
  for (const Case& c : cases) {
    EnvList env = c.env;
    if (!c.fetched.empty()) env.emplace_back("QORC_FAKE_FETCH", server_.HttpUrl("/fetch"));
    const std::string extra = c.clientProxy.empty() ? "" : "&qor_proxy=" + c.clientProxy;
    const RunResult result = Run({Link("127.0.0.1", false, extra)}, env);
    EXPECT_EQ(result.exitCode, 0) << c.name << result.err;
    const QorcRecord client = ParseQorcRecord(AwaitFile(Record()));
    ASSERT_TRUE(client.present) << c.name;
    EXPECT_EQ(std::vector<std::string>(client.variables.begin(), client.variables.begin() + 3),
              c.variables)
        << c.name;
    if (!c.fetched.empty()) {
      EXPECT_EQ(ReadFileBytes(Record() + ".fetch"), c.fetched) << c.name;
    }
  }
}

TEST_F(ProxyE2E, CommandLineLaunchThroughTheLauncherProxy) {
  const std::string tiny = "127.0.0.1:" + Port(tinyproxy_);
  const std::string socks5 = "127.0.0.1:" + Port(microsocks_);
  const std::vector<std::string> headerAuth = {
      "-launcherproxyurl", "http://" + tiny, "-proxyheaderauth",
      "[Proxy-Authorization: Basic " + Base64("alice:" + Pw()) + "]"};
  const std::vector<std::string> system = {"-launcherproxyurl", "system://"};
  const EnvList pac = {{"http_proxy", "pac+" + server_.HttpUrl("/proxy.pac")}};
  struct Case {
    std::string name;
    bool https;
    std::vector<std::string> args;
    EnvList env;
    std::string input;
    std::string pac;  // the PAC function's answer when not empty
    Path path;
    size_t userPrompts;
    size_t passwordPrompts;
  };
  const std::vector<Case> cases = {
      {"URL credentials",
       false,
       {"-launcherproxyurl", "http://alice:" + Pw() + "@" + tiny},
       {},
       "",
       "",
       Path::Tinyproxy,
       0,
       0},
      {"URL credentials, https server",
       true,
       {"-launcherproxyurl", "http://alice:" + Pw() + "@" + tiny},
       {},
       "",
       "",
       Path::TinyproxyConnect,
       0,
       0},
      {"CONNECT 407 asks once",
       true,
       {"-launcherproxyurl", "http://" + tiny},
       {},
       "alice\n" + Pw() + "\n",
       "",
       Path::TinyproxyConnect,
       1,
       1},
      {"CONNECT 407, wrong password",
       true,
       {"-launcherproxyurl", "http://" + tiny},
       {},
       "alice\nwrong\n",
       "",
       Path::None,
       1,
       1},
      {"CONNECT 407, nothing typed",
       true,
       {"-launcherproxyurl", "http://" + tiny},
       {},
       "",
       "",
       Path::None,
       1,
       0},
      {"header tokens", false, headerAuth, {}, "", "", Path::Tinyproxy, 0, 0},
      {"header tokens, https server", true, headerAuth, {}, "", "", Path::TinyproxyConnect, 0, 0},
      {"system PAC PROXY", false, system, pac, "", "PROXY " + tiny, Path::Tinyproxy, 0, 0},
      {"system PAC SOCKS5", false, system, pac, "", "SOCKS5 " + socks5, Path::Microsocks, 0, 0},
      {"system PAC SOCKS", false, system, pac, "", "SOCKS " + socks5, Path::Microsocks, 0, 0},
      {"system PAC DIRECT", false, system, pac, "", "DIRECT", Path::Direct, 0, 0},
  };
  for (const Case& c : cases) {
    EnvList env = c.env;
    if (!c.pac.empty()) {
      const bool socks = c.path == Path::Microsocks;
      env.emplace_back("QORLAUNCHER_PROXY_CRED", (socks ? "bob:" : "alice:") + Pw());
    }
    const RunResult result = Launch(c.https, c.args, env, PacRoute(c.pac), c.input);
    ExpectPath(result, c.path, c.name);
    EXPECT_EQ(Count(result.err, "Please enter Proxy Username: "), c.userPrompts) << c.name;
    EXPECT_EQ(Count(result.err, "Please enter Proxy password: "), c.passwordPrompts) << c.name;
    EXPECT_EQ(Count(result.out, "Please enter"), 0u) << c.name;
    if (!c.pac.empty()) {
      size_t fetches = 0;
      for (const RecordedRequest& request : server_.Requests()) {
        fetches += request.path == "/proxy.pac" ? 1 : 0;
      }
      EXPECT_EQ(fetches, 1u) << c.name;
    }
    if (c.args == headerAuth) {
      EXPECT_EQ(ParseQorcRecord(ReadFileBytes(Record())).variables[3], headerAuth[3]) << c.name;
    }
  }
}

TEST_F(ProxyE2E, CommandLineClientProxyGetsTheLaunchersCredentials) {
  const std::string tiny = "127.0.0.1:" + Port(tinyproxy_);
  const std::string launcher = "http://alice:" + Pw() + "@" + tiny;
  const std::string socks5 = "socks5://127.0.0.1:" + Port(microsocks_);
  struct Case {
    std::string clientProxy;             // -proxyurl
    std::vector<std::string> variables;  // QOR_PROXY, QOR_PROXY_CRED, LAUNCHER_PROXY
    std::string fetched;                 // the fake client's fetches, "" to leave unchecked
  };
  const std::vector<Case> cases = {
      {"http://" + tiny, {launcher, "alice:" + Pw(), launcher}, "qor=200\nlauncher=200\n"},
      {"http://alice@" + tiny, {launcher, "alice:" + Pw(), launcher}, "qor=200\nlauncher=200\n"},
      {socks5, {socks5, "", launcher}, ""},
  };
  for (const Case& c : cases) {
    EnvList env;
    if (!c.fetched.empty()) env.emplace_back("QORC_FAKE_FETCH", server_.HttpUrl("/fetch"));
    const RunResult result =
        Launch(false, {"-launcherproxyurl", launcher, "-proxyurl", c.clientProxy}, env);
    ExpectPath(result, Path::Tinyproxy, c.clientProxy);
    const QorcRecord client = ParseQorcRecord(ReadFileBytes(Record()));
    ASSERT_TRUE(client.present) << c.clientProxy;
    EXPECT_EQ(std::vector<std::string>(client.variables.begin(), client.variables.begin() + 3),
              c.variables)
        << c.clientProxy;
    if (!c.fetched.empty()) {
      EXPECT_EQ(ReadFileBytes(Record() + ".fetch"), c.fetched) << c.clientProxy;
    }
  }
}

// A proxy password holding "@": the user information ends at the URL's last "@", so the proxy
// (the fixture server, which records what a proxy receives) gets the user and password given,
// and libcurl's verbose line names the user without a piece of the password.
TEST_F(ProxyE2E, ProxyPasswordWithAtSignReachesTheProxyWhole) {
  const std::string password = "s@" + Pw();
  const std::string proxy =
      "http://bob:" + password + "@127.0.0.1:" + std::to_string(server_.HttpPort());
  for (const std::string flag : {"-v", "-dv"}) {
    const RunResult result = Run({"-action", "serverlauncherversion", "-url", server_.HttpUrl(""),
                                  "-launcherproxyurl", proxy, flag});
    std::vector<std::string> sent;
    for (const RecordedRequest& request : server_.Requests()) {
      EXPECT_TRUE(request.target.starts_with("http://127.0.0.1:")) << request.target;
      for (const std::string& value : request.Header("Proxy-Authorization")) sent.push_back(value);
    }
    EXPECT_EQ(sent, std::vector<std::string>{"Basic " + Base64("bob:" + password)}) << flag;
    EXPECT_TRUE(Contains(result.err, "Proxy auth using Basic with user 'bob'")) << result.err;
    EXPECT_EQ(Contains(LogText(), Pw()), flag == "-dv") << flag;
    if (flag == "-v") {
      EXPECT_FALSE(Contains(result.err, Pw())) << result.err;
    }
  }
}

TEST_F(ProxyE2E, PasswordsShowOnlyWithDebugVerbose) {
  const std::string launcher = "http://alice:" + Pw() + "@127.0.0.1:" + Port(tinyproxy_);
  for (const std::string flag : {"", "-v", "-dv"}) {
    std::vector<std::string> args = {
        Link("127.0.0.1", false, "&qor_proxy=http://127.0.0.1:" + Port(tinyproxy_))};
    if (!flag.empty()) args.insert(args.begin(), flag);
    const RunResult result = Run(args, {{"QORLAUNCHER_PROXY", launcher},
                                        {"QORLAUNCHER_PROXY_CRED", "alice:" + Pw()},
                                        {"HTTP_PROXY", launcher}});
    ASSERT_EQ(result.exitCode, 0) << flag << result.err;
    ASSERT_TRUE(ParseQorcRecord(AwaitFile(Record())).present) << flag;
    const bool shown = flag == "-dv";
    EXPECT_EQ(Contains(LogText(), Pw()), shown) << flag << LogText();
    EXPECT_FALSE(Contains(result.out, Pw())) << flag;
    EXPECT_FALSE(Contains(result.err, Pw())) << flag;
    for (const std::string& file : sandbox_.ListAll()) {
      const std::string path = sandbox_.root + "/" + file;
      if (path == Record() || path.ends_with("qorlauncher.log") || fs::is_directory(path)) continue;
      EXPECT_FALSE(Contains(ReadFileBytes(path), Pw())) << flag << " " << file;
    }
  }
}

}  // namespace
}  // namespace qortest
