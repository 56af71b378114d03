// The dialogs as real windows under a virtual display, driven by xdotool once the window
// module has drawn them: the proxy window of a link's launch through a real proxy asking for
// Basic credentials, its refusal box, the server window in-process, the old-manifest
// question, and the log after a window.
#include <gtest/gtest.h>

#include <clocale>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>

#include "platform/ui_script.h"
#include "tests/gui/gui_support.h"
#include "tests/support/fixture_server.h"
#include "tests/support/probe_record.h"
#include "tests/support/proxied_runtime.h"
#include "tests/support/proxy_peers.h"
#include "tests/support/runtime_fixture.h"
#include "tests/support/sandbox.h"
#include "tests/support/scoped_context.h"
#include "tests/support/scoped_env.h"
#include "tests/support/staged_install.h"
#include "tests/support/test_signing.h"
#include "tests/support/utf16_text.h"
#include "ui/credentials_dialog.h"

namespace qortest {
namespace {

const char kTitle[] = "Velantis Client Launcher";

class CredentialsWindowGui : public ProxiedRuntimeTest {
 protected:
  void SetUp() override {
    if (!GuiAvailable()) GTEST_SKIP() << "needs a display and xdotool";
    StartServerAndProxy();
  }

  // Runs the link with windows while `user` acts, snapshots in `snapshots`; `proxied`: the
  // link names the proxy, which answers 407 until given alice's credentials.
  RunResult RunWith(const std::string& snapshots, const std::string& manifestMd5,
                    const std::function<void()>& user, bool proxied = true,
                    const std::string& program = LauncherPath(Edition::Main64)) {
    EXPECT_TRUE(ServeRuntime());
    EnvList env = DisplayEnv(snapshots);
    env.emplace_back("QORC_FAKE_RECORD", Record());
    const std::string proxy =
        proxied ? "&qorlauncher_proxy=http://127.0.0.1:" + std::to_string(proxy_->Port()) : "";
    const std::string link = "qor12://127.0.0.1:" + std::to_string(server_.HttpPort()) +
                             "/launch?param1=x&param2=" + manifestMd5 + "&requires=rt" + proxy +
                             "&protocol=H/user/token/login/sid";
    std::thread acting(user);
    const RunResult result = RunProgram(sandbox_, program, {link}, env);
    acting.join();
    return result;
  }

  // The runtime's files that reached the server through the proxy, which admits only
  // requests carrying its credentials.
  size_t ProxiedDownloads() {
    size_t n = 0;
    for (const RecordedRequest& request : server_.Requests()) {
      std::string via;
      for (const std::string& value : request.Header("Via")) via += value;
      if (request.path.starts_with("/qor/packages/") &&
          via.find("tinyproxy") != std::string::npos) {
        ++n;
      }
    }
    return n;
  }
};

TEST_F(CredentialsWindowGui, ProxyWindowConfirmsAndTheManifestIsFetchedAgain) {
  const std::string snapshots = SnapshotFolder("proxy-confirm");
  const RunResult result = RunWith(snapshots, built_.manifestMd5, [&] {
    ASSERT_TRUE(WaitForFile(snapshots + "/proxy-1.png"));
    EXPECT_EQ(
        ActOnWindow(kTitle,
                    {{"type", "alice"}, {"key", "Tab"}, {"type", password_}, {"key", "Return"}}),
        0);
  });
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_TRUE(ParseQorcRecord(AwaitFile(Record())).present);
  EXPECT_EQ(ProxiedDownloads(), 2u);
  EXPECT_TRUE(ShowsBanner(snapshots + "/proxy-1.png"));
  for (const std::string& text : {result.out, result.err, LogText()}) {
    EXPECT_EQ(text.find(password_), std::string::npos);
  }
}

TEST_F(CredentialsWindowGui, EmptyPasswordIsRefusedInABoxThenAccepted) {
  const std::string snapshots = SnapshotFolder("proxy-refusal");
  const RunResult result = RunWith(snapshots, built_.manifestMd5, [&] {
    ASSERT_TRUE(WaitForFile(snapshots + "/proxy-1.png"));
    EXPECT_EQ(ActOnWindow(kTitle, {{"type", "alice"}, {"key", "Return"}}), 0);
    ASSERT_TRUE(WaitForFile(snapshots + "/message-1.png"));
    EXPECT_EQ(ActOnWindow("Proxy Server credentials", {{"key", "Return"}}), 0);
    EXPECT_EQ(ActOnWindow(kTitle, {{"key", "Tab"}, {"type", password_}, {"key", "Return"}}), 0);
  });
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(ProxiedDownloads(), 2u);
}

TEST_F(CredentialsWindowGui, EscapeCancelsTheRun) {
  const std::string snapshots = SnapshotFolder("proxy-escape");
  const RunResult result = RunWith(snapshots, built_.manifestMd5, [&] {
    ASSERT_TRUE(WaitForFile(snapshots + "/proxy-1.png"));
    EXPECT_EQ(ActOnWindow(kTitle, {{"key", "Escape"}}), 0);
  });
  EXPECT_EQ(result.exitCode, 2) << result.err;
  EXPECT_TRUE(server_.Requests().empty());
  // The launcher's own lines go on after a window; GLib's debug lines (GIO naming the modules
  // it picked) never join them.
  const std::string log = LogText();
  EXPECT_NE(log.find("Complete"), std::string::npos) << log;
  EXPECT_EQ(log.find("_io_module_get_default"), std::string::npos) << log;
}

// The built launcher, and an installed one, which finds its window module in the library folder.
TEST_F(CredentialsWindowGui, OldManifestQuestionAnsweredYes) {
  const std::string stage = sandbox_.root + "/stage";
  const RunResult installed = StageInstall(sandbox_, stage);
  ASSERT_EQ(installed.exitCode, 0) << installed.err;
  const std::pair<const char*, std::string> launchers[] = {
      {"question", LauncherPath(Edition::Main64)},
      {"installed-question", stage + kStagedPrefix + "/bin/qorlauncher"},
  };
  for (const auto& [name, program] : launchers) {
    const std::string snapshots = SnapshotFolder(name);
    std::filesystem::remove(Record());
    const RunResult result = RunWith(
        snapshots, std::string(32, '0'),
        [&] {
          ASSERT_TRUE(WaitForFile(snapshots + "/question-1.png"));
          EXPECT_EQ(ActOnWindow(kTitle, {{"key", "alt+y"}}), 0);
        },
        false, program);
    EXPECT_EQ(result.exitCode, 0) << program << result.err;
    EXPECT_TRUE(ParseQorcRecord(AwaitFile(Record())).present) << program;
  }
}

TEST(ServerWindowGui, BasicCredentialsTypedInTheWindowAreStored) {
  if (!GuiAvailable()) GTEST_SKIP() << "needs a display and xdotool";
  const std::string snapshots = SnapshotFolder("server");
  ScopedEnv env;
  for (const auto& [name, value] : DisplayEnv(snapshots)) env.Set(name, value);
  platform::ResetUiBackEnd();
  ScopedLauncherContext scoped;
  const std::string localeBefore = std::setlocale(LC_ALL, nullptr);
  std::thread user([&] {
    ASSERT_TRUE(WaitForFile(snapshots + "/server-1.png"));
    EXPECT_EQ(
        ActOnWindow(kTitle, {{"type", "ann"}, {"key", "Tab"}, {"type", "pw 1"}, {"key", "Return"}}),
        0);
  });
  EXPECT_EQ(ShowCredentialsDialog(nullptr, false), 1);
  user.join();
  platform::ResetUiBackEnd();
  EXPECT_TRUE(scoped.Get().basicAuth);
  EXPECT_EQ(scoped.Get().userName, L"ann");
  EXPECT_EQ(scoped.Get().password, L"pw 1");
  EXPECT_EQ(std::setlocale(LC_ALL, nullptr), localeBefore);
  EXPECT_TRUE(ShowsBanner(snapshots + "/server-1.png"));
}

}  // namespace
}  // namespace qortest
