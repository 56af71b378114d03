// Shared set-up of the tests that talk to the fixture server: a fresh context for each test,
// with its own handle, and a captured log.
#pragma once

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <string>

#include "context/launcher_context.h"
#include "tests/support/fixture_server.h"
#include "tests/support/log_capture.h"
#include "tests/support/sandbox.h"
#include "tests/support/scoped_context.h"

namespace qortest {

class HttpFixtureTest : public ::testing::Test {
 protected:
  HttpFixtureTest() : log_(box_.tmp + "/http.log") {}

  void SetUp() override {
    ASSERT_TRUE(server_.Ready()) << "fixture server did not start";
    CURL* handle = curl_easy_init();
    ASSERT_NE(handle, nullptr);
    // A fresh context has no handle; it owns this one as it owns those the launcher makes.
    Context().httpHandles.emplace_back(handle);
    Context().httpHandle = handle;
  }

  // Detaches a header list a test left on the handle before the context frees the handle.
  void TearDown() override { Context().FreeProxyHeaderList(); }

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
  ScopedLauncherContext context_;
};

}  // namespace qortest
