// Shared set-up of the tests that talk to the fixture server: the global context with a fresh
// handle and a captured log, the fields the tests change put back afterwards.
#pragma once

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <string>

#include "context/launcher_context.h"
#include "tests/support/fixture_server.h"
#include "tests/support/log_capture.h"
#include "tests/support/sandbox.h"

namespace qortest {

class HttpFixtureTest : public ::testing::Test {
 protected:
  HttpFixtureTest() : log_(box_.tmp + "/http.log") {}

  void SetUp() override {
    ASSERT_TRUE(server_.Ready()) << "fixture server did not start";
    LauncherContext& context = Context();
    savedHandle_ = context.httpHandle;
    handle_ = curl_easy_init();
    ASSERT_NE(handle_, nullptr);
    context.httpHandle = handle_;
    context.reply = HttpReplyBuffer();
  }

  void TearDown() override {
    LauncherContext& context = Context();
    context.FreeProxyHeaderList();
    context.httpHandle = savedHandle_;
    curl_easy_cleanup(handle_);
    context.reply = HttpReplyBuffer();
    context.verbose = context.debugVerbose = context.commandLineMode = false;
    context.autoRegister = false;
    context.proxyHost.clear();
    context.proxyPort.clear();
    context.proxyUser.clear();
    context.proxyPassword.clear();
    context.proxyHeaderAuthTokens.clear();
    context.fullName.clear();
    context.email.clear();
    context.connectionMode.clear();
    context.trace = HttpTraceSettings();
  }

  static LauncherContext& Context() { return GetLauncherContext(); }

  // A REST request made the way the requesters make it; the HTTP status in `status`.
  static int Rest(int method, const std::string& url, long& status) {
    LauncherContext& context = Context();
    const CWString wideUrl(url);
    curl_slist* headers = context.PrepareRequest(method, wideUrl);
    curl_easy_setopt(context.httpHandle, CURLOPT_HTTPHEADER, headers);
    context.ResetTransferBuffers();
    context.ApplyCommonOptions(wideUrl);
    const int result = context.PerformRequest();
    status = 0;
    curl_easy_getinfo(context.httpHandle, CURLINFO_RESPONSE_CODE, &status);
    context.FreeProxyHeaderList();
    curl_easy_reset(context.httpHandle);
    curl_slist_free_all(headers);
    return result;
  }

  static std::string ReplyText() {
    const HttpReplyBuffer& reply = Context().reply;
    return std::string(reply.data.get(), reply.length);
  }

  Sandbox box_;  // first: the captured log lies in it
  FixtureServer server_;
  LogCapture log_;

 private:
  CURL* handle_ = nullptr;
  CURL* savedHandle_ = nullptr;
};

}  // namespace qortest
