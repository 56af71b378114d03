// A 407 from the link's proxy (a real one asking for Basic credentials) during a launch, end to
// end: the credentials window (scripted) confirms and the transfers go through the proxy with
// what was typed, a wrong password fails without a loop, Escape ends the run, and without a
// display or a terminal the dialog is taken as Cancel.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/test_hooks.h"
#include "tests/support/fixture_server.h"
#include "tests/support/probe_record.h"
#include "tests/support/proxied_runtime.h"
#include "tests/support/proxy_peers.h"
#include "tests/support/runtime_fixture.h"
#include "tests/support/sandbox.h"
#include "tests/support/scoped_env.h"
#include "tests/support/staged_install.h"
#include "tests/support/test_signing.h"
#include "tests/support/utf16_text.h"

namespace qortest {
namespace {

namespace fs = std::filesystem;

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

class CredentialsDialogE2E : public ProxiedRuntimeTest {
 protected:
  void SetUp() override {
    ScopedEnv env;
    env.Set("QOR_TEST_UI", "none");
    if (!platform::TestHook(L"UI")) GTEST_SKIP() << "needs QOR_TEST_HOOKS";
    StartServerAndProxy();
  }
  std::string ProxyAddress() const { return "127.0.0.1:" + std::to_string(proxy_->Port()); }

  // The runtime's files requested from the server, each marked when it came through the proxy.
  std::vector<std::string> Downloads() {
    std::vector<std::string> seen;
    for (const RecordedRequest& request : server_.Requests()) {
      if (!request.path.starts_with("/qor/packages/")) continue;
      std::string via;
      for (const std::string& value : request.Header("Via")) via += value;
      seen.push_back(request.path + (Contains(via, "tinyproxy") ? " proxied" : ""));
    }
    return seen;
  }

  // The proxy's log lines for requests it received, and for those it let through: it lets
  // nothing through without its credentials.
  size_t ProxyRequests(const std::string& part) const { return Count(ProxyLog(), "): " + part); }
  size_t ProxyAdmitted() const { return Count(ProxyLog(), "Established connection"); }

  // A link whose launcher proxy is the tinyproxy peer, without credentials.
  std::string Link(bool https) const {
    const int port = https ? server_.HttpsPort() : server_.HttpPort();
    return "qor12://127.0.0.1:" + std::to_string(port) +
           "/launch?param1=x&param2=" + built_.manifestMd5 +
           "&requires=rt&qorlauncher_proxy=http://" + ProxyAddress() +
           "&protocol=" + (https ? "S" : "H") + "/user/token/login/sid";
  }

  // Runs the link with the window back end `ui` (a script's steps, "none", or "" to choose by
  // the environment).
  RunResult Run(const std::string& ui, EnvList env = {}, const std::string& typed = "",
                Input input = Input::Pipe, const std::string& program = "", bool https = false) {
    EXPECT_TRUE(ServeRuntime());
    fs::remove(Record());
    // Every run downloads again.
    fs::remove_all(sandbox_.home + "/.qorc-webcache");
    proxyLogStart_ = proxy_->Log().size();
    env.emplace_back("QORC_FAKE_RECORD", Record());
    env.emplace_back("QOR_TEST_CA_FILE", FixtureCertDir() + "/ca.pem");
    if (ui == "none") {
      env.emplace_back("QOR_TEST_UI", "none");
    } else if (!ui.empty()) {
      const std::string script = sandbox_.tmp + "/ui-script";
      WriteFile(script, ui);
      env.emplace_back("QOR_TEST_UI", "script:" + script);
    }
    const std::vector<std::string> args = {Link(https)};
    if (!program.empty()) return RunProgram(sandbox_, program, args, env, typed, input);
    return RunLauncher(sandbox_, Edition::Main64, args, env, typed, input);
  }

  // What the proxy logged during the last run.
  std::string ProxyLog() const {
    const std::string log = proxy_->Log();
    return log.substr(std::min(proxyLogStart_, log.size()));
  }

  std::string Typing(const std::string& password) const {
    return "type 1004 alice\nkey Tab\ntype 1006 " + password + "\nkey Enter\n";
  }

  size_t proxyLogStart_ = 0;
};

TEST_F(CredentialsDialogE2E, ConfirmedCredentialsGoThroughTheProxy) {
  for (const bool https : {false, true}) {
    const char* name = https ? "https server (CONNECT)" : "http server";
    const RunResult result = Run(Typing(password_), {}, "", Input::Pipe, "", https);
    const std::string log = LogText();
    const std::string proxyLog = ProxyLog();
    const std::string logs = "\n--- proxy\n" + proxyLog + "\n--- launcher\n" + log;
    EXPECT_EQ(result.exitCode, 0) << name << result.err << logs;
    EXPECT_TRUE(ParseQorcRecord(AwaitFile(Record())).present) << name;
    EXPECT_TRUE(Contains(log, "HTTP 407")) << name << logs;
    if (https) {
      // The first CONNECT was refused, the retry admitted and used for both files.
      EXPECT_EQ(ProxyRequests("CONNECT 127.0.0.1:"), 2u) << name << logs;
      EXPECT_GE(ProxyAdmitted(), 1u) << name << logs;
      EXPECT_EQ(Downloads(),
                (std::vector<std::string>{"/qor/packages/rt.xml", "/qor/packages/rt.zip"}))
          << name << logs;
    } else {
      // The proxy answered the first manifest GET itself; the retry and the zip GET came with
      // the typed credentials and were let through.
      EXPECT_EQ(ProxyRequests("GET http://127.0.0.1:"), 3u) << name << logs;
      EXPECT_EQ(ProxyAdmitted(), 2u) << name << logs;
      EXPECT_EQ(Downloads(), (std::vector<std::string>{"/qor/packages/rt.xml proxied",
                                                       "/qor/packages/rt.zip proxied"}))
          << name << logs;
    }
    for (const std::string& text : {result.out, result.err, log}) {
      EXPECT_FALSE(Contains(text, password_)) << name;
    }
  }
}

TEST_F(CredentialsDialogE2E, WrongPasswordFailsWithoutAskingAgain) {
  // Asked once and tried once more: a second dialog would find no step left, and its failure
  // would not stop a third try.
  const RunResult result = Run(Typing("wrong"));
  // No manifest came: a failed download, not a question about an old manifest.
  EXPECT_EQ(result.exitCode, 2) << result.err;
  // The proxy refuses wrong credentials of a plain request with a 401 of its own.
  EXPECT_TRUE(Contains(result.err,
                       "Error code: 22\nThe proxy refused the credentials (HTTP status 401).\n"))
      << result.err;
  EXPECT_FALSE(fs::exists(Record()));
  EXPECT_TRUE(Downloads().empty());
  EXPECT_EQ(ProxyRequests("GET http://127.0.0.1:"), 2u) << ProxyLog();
  EXPECT_EQ(ProxyAdmitted(), 0u) << ProxyLog();
}

TEST_F(CredentialsDialogE2E, CancelOrNoWayToAskEndsTheRun) {
  const struct {
    const char* ui;
    const char* logLine;
  } cases[] = {
      {"key Escape\n", nullptr},
      {"none", "Credentials dialog not shown (no display and no terminal); taken as Cancel."},
      // Chosen by the environment: no display variable, standard input not a terminal.
      {"", "Credentials dialog not shown (no display and no terminal); taken as Cancel."},
  };
  for (const auto& c : cases) {
    const RunResult result = Run(c.ui);
    EXPECT_EQ(result.exitCode, 2) << c.ui << result.err;
    EXPECT_TRUE(Contains(result.err, "none were given.\n")) << c.ui << result.err;
    // Only the proxy's 407 answered; no second manifest GET.
    EXPECT_EQ(ProxyRequests("GET http://127.0.0.1:"), 1u) << c.ui << ProxyLog();
    EXPECT_TRUE(Downloads().empty()) << c.ui;
    EXPECT_FALSE(fs::exists(Record())) << c.ui;
    if (c.logLine != nullptr) {
      EXPECT_TRUE(Contains(LogText(), c.logLine)) << c.ui;
    }
  }
}

TEST_F(CredentialsDialogE2E, DisplayThatDoesNotOpenFallsBackToTheTerminal) {
  const RunResult result =
      Run("", {{"DISPLAY", ":97531"}}, "alice\n" + password_ + "\n", Input::Terminal);
  EXPECT_EQ(result.exitCode, 0) << result.err;
  // The prompt names the host that asks, on the terminal: standard output is not one.
  EXPECT_TRUE(Contains(
      TerminalLines(result),
      "Please provide credentials to the Proxy Server.\nProxy: " + ProxyAddress() + "\nUsername: "))
      << result.terminal;
  EXPECT_FALSE(Contains(result.out + result.err, "Username: "));
  EXPECT_EQ(Downloads(), (std::vector<std::string>{"/qor/packages/rt.xml proxied",
                                                   "/qor/packages/rt.zip proxied"}));
  EXPECT_TRUE(Contains(LogText(), "Display cannot be opened"));
  EXPECT_FALSE(Contains(result.err, "Gtk-"));  // toolkit messages go to the log
  EXPECT_FALSE(Contains(result.err, password_));
}

// The window module is looked for at its installed place relative to the launcher: a staged
// installation loads it (only the display fails), a lone copy of the launcher finds none.
TEST_F(CredentialsDialogE2E, WindowModuleComesFromTheInstalledPlace) {
  const std::string stage = sandbox_.root + "/stage";
  const RunResult installed = StageInstall(sandbox_, stage);
  ASSERT_EQ(installed.exitCode, 0) << installed.err;
  const std::string copy = sandbox_.root + "/bare/qorlauncher";
  fs::create_directories(sandbox_.root + "/bare");
  sandbox_.AllowSecretsIn(sandbox_.root + "/bare");  // the build's program, read at no run
  fs::copy_file(LauncherPath(Edition::Main64), copy);
  fs::permissions(copy, fs::perms::owner_all);
  const struct {
    std::string program;
    const char* logged;
  } cases[] = {
      {stage + kStagedPrefix + "/bin/qorlauncher", "Display cannot be opened"},
      {copy, "Window module not loaded: "},
  };
  for (const auto& c : cases) {
    const RunResult result = Run("", {{"DISPLAY", ":97531"}}, "", Input::Pipe, c.program);
    EXPECT_EQ(result.exitCode, 2) << c.program << result.err;
    const std::string log = LogText();
    EXPECT_TRUE(Contains(log, c.logged)) << c.program << log;
    EXPECT_EQ(Contains(log, "Window module not loaded"), c.program == copy) << log;
    EXPECT_TRUE(Contains(log, "Credentials dialog not shown (no display and no terminal)"));
    EXPECT_TRUE(Downloads().empty());
  }
}

}  // namespace
}  // namespace qortest
