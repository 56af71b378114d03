// Test helper: a fixture base for launches of a served runtime through a local proxy that asks
// for Basic credentials (the dialog tests, with and without real windows).
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "tests/support/fixture_server.h"
#include "tests/support/proxy_peers.h"
#include "tests/support/runtime_fixture.h"
#include "tests/support/sandbox.h"
#include "tests/support/served_runtime.h"
#include "tests/support/test_signing.h"
#include "tests/support/utf16_text.h"

namespace qortest {

class ProxiedRuntimeTest : public ::testing::Test {
 protected:
  // Starts the proxy, which admits only `password_`'s user; call from SetUp.
  void StartServerAndProxy() {
    sandbox_.Secret(Base64("alice:" + password_));
    // The client is handed the proxy credentials on purpose.
    sandbox_.AllowSecretsIn(Record());
    ASSERT_TRUE(server_.Ready());
    proxy_ = ProxyPeer::Tinyproxy(password_);
    ASSERT_TRUE(proxy_->Ready()) << proxy_->Error();
  }

  // A fresh server script that serves the runtime's manifest and zip.
  bool ServeRuntime() {
    return server_.Reset() && server_.Load("{" + RuntimeRoutes(sandbox_, built_) + "}");
  }

  std::string Record() const { return sandbox_.tmp + "/qorc-record"; }
  std::string LogText() const {
    return AsciiOfUtf16Le(ReadFileBytes(sandbox_.home + "/.qorc-webcache/qorlauncher.log"));
  }

  Sandbox sandbox_;
  FixtureServer server_;
  const std::string password_ = sandbox_.Secret(MakeRunPassword());
  std::unique_ptr<ProxyPeer> proxy_;
  BuiltRuntime built_ = BuildRuntime({});
};

}  // namespace qortest
