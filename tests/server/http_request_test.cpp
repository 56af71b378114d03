// Reply buffer growth, the proxy-407 fold, the TLS context hook and the TLS start-up.
#include "server/http_request.h"

#include <gtest/gtest.h>
#include <openssl/ssl.h>

#include <algorithm>
#include <string>

#include "context/launcher_context.h"
#include "server/tls_backend.h"
#include "server/transfer_failure.h"
#include "tests/support/scoped_context.h"
#include "tests/support/scoped_env.h"

namespace {

// The reply buffer of a fresh context for each test.
class ReplyBufferTest : public ::testing::Test {
 protected:
  static HttpReplyBuffer& Reply() { return GetLauncherContext().reply; }

  static void Start(size_t capacity, size_t length) {
    Reply().capacity = capacity;
    Reply().length = length;
    Reply().data.reset(new char[capacity + 1]());
    std::fill_n(Reply().data.get(), length, 'a');
  }

 private:
  qortest::ScopedLauncherContext context_;
};

TEST_F(ReplyBufferTest, GrowsGeometricallyUpToTheCeilingAndAlwaysEndsWithZero) {
  struct Case {
    size_t capacity, length, chunk, grown;
  };
  const Case cases[] = {
      {8192, 8000, 500, 16384},  // doubled
      {8192, 8000, 192, 8192},   // an exact fill does not grow
      {8192, 0, 8193, 16384},
      {8192, 8192, 1, 16384},
      {8192, 100, 20000, 20480},  // more than double: what is needed, in whole 4096-byte steps
      {kReplyCeiling - 4096, kReplyCeiling - 4096, 4096, kReplyCeiling},  // never past it
  };
  for (const Case& c : cases) {
    Start(c.capacity, c.length);
    std::string chunk(c.chunk, 'b');
    EXPECT_EQ(ReplyWriteCallback(chunk.data(), 1, chunk.size(), nullptr), c.chunk);
    EXPECT_EQ(Reply().capacity, c.grown) << c.length << " + " << c.chunk;
    EXPECT_EQ(Reply().length, c.length + c.chunk);
    const char* data = Reply().data.get();
    EXPECT_EQ(std::count(data, data + c.length, 'a'), static_cast<long>(c.length));
    // Everything after the reply is zero, up to the extra byte past the capacity.
    EXPECT_EQ(std::count(data + Reply().length, data + c.grown + 1, '\0'),
              static_cast<long>(c.grown + 1 - Reply().length));
  }
}

TEST_F(ReplyBufferTest, ReplyPastTheCeilingIsRefusedUnchanged) {
  Start(kReplyCeiling, kReplyCeiling - 10);
  std::string chunk(10, 'b');
  EXPECT_EQ(ReplyWriteCallback(chunk.data(), 1, chunk.size(), nullptr), 10u);
  EXPECT_EQ(Reply().refusedAbove, 0u);
  EXPECT_EQ(ReplyWriteCallback(chunk.data(), 1, 1, nullptr), 0u);
  EXPECT_EQ(Reply().length, kReplyCeiling);
  EXPECT_EQ(Reply().refusedAbove, kReplyCeiling);
  EXPECT_EQ(TransferFailureLine(GetLauncherContext(), CURLE_FILESIZE_EXCEEDED),
            L"The server's reply is larger than 16777216 bytes; not read.\n");
  GetLauncherContext().ResetTransferBuffers();
  EXPECT_EQ(TransferFailureLine(GetLauncherContext(), CURLE_OK), L"");
}

TEST_F(ReplyBufferTest, PreparedRequestStartsWithAZeroBlock) {
  CURL* handle = curl_easy_init();
  ASSERT_NE(handle, nullptr);
  LauncherContext& context = GetLauncherContext();
  context.httpHandles.emplace_back(handle);
  context.httpHandle = handle;
  Start(0, 0);
  context.headerAuth = true;  // an empty header list: authentication adds no line
  curl_slist* headers = context.PrepareRequest(HTTP_GET, L"http://127.0.0.1:1/");
  ASSERT_NE(headers, nullptr);
  EXPECT_STREQ(headers->data, "X-Requested-By: QORLauncher");
  EXPECT_EQ(headers->next, nullptr);
  EXPECT_EQ(Reply().capacity, 8192u);
  EXPECT_EQ(Reply().length, 0u);
  EXPECT_EQ(std::count(Reply().data.get(), Reply().data.get() + 8193, '\0'), 8193);
  curl_slist_free_all(headers);
}

TEST(ProxyAuthenticationFailure, NamesAProxy407InAnyCase) {
  struct Case {
    const char* text;
    bool proxy407;
  };
  const Case cases[] = {
      {"Received HTTP code 407 from proxy after CONNECT", true},
      {"RECEIVED HTTP CODE 407 FROM PROXY", true},
      {"HTTP/1.1 407 Proxy Authorization Required", true},
      {"CONNECT tunnel failed, response 407", false},  // caught by the CONNECT code instead
      {"Received HTTP code 403 from proxy after CONNECT", false},
      {"", false},  // the library's default text
      {nullptr, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsProxyAuthenticationFailure(c.text), c.proxy407) << (c.text ? c.text : "null");
  }
}

TEST(SslCtxCallback, AllowsLegacyRenegotiationOnARealContext) {
  SSL_CTX* tls = SSL_CTX_new(TLS_client_method());
  ASSERT_NE(tls, nullptr);
  EXPECT_EQ(SSL_CTX_get_options(tls) & SSL_OP_ALLOW_UNSAFE_LEGACY_RENEGOTIATION, 0u);
  EXPECT_EQ(SslCtxCallback(nullptr, tls, nullptr), CURLE_OK);
  EXPECT_NE(SSL_CTX_get_options(tls) & SSL_OP_ALLOW_UNSAFE_LEGACY_RENEGOTIATION, 0u);
  SSL_CTX_free(tls);
}

TEST(TlsBackend, StartsWhenTheKeyLogFileCannotBeOpened) {
  qortest::ScopedEnv env;
  env.Set("SSLKEYLOGFILE", "/nonexistent-folder/keys.log");
  EXPECT_EQ(InitTlsBackend(), 1);
  EXPECT_EQ(InitTlsBackend(), 1);
}

}  // namespace
