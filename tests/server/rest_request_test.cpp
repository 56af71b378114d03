// REST requests against the fixture server: headers, methods, large replies, the proxy 407
// retry, the auto-registration check and redirects.
#include <curl/curl.h>

#include <string>

#include "platform/test_hooks.h"
#include "server/http_request.h"
#include "server/transfer_failure.h"
#include "tests/server/http_fixture.h"
#include "tests/support/scoped_env.h"

namespace qortest {
namespace {

using RestRequestTest = HttpFixtureTest;

// A 20000-byte body checks that the reply buffer grows to hold the whole reply, and that exactly
// one request with each marker header is sent.
TEST_F(RestRequestTest, GetSendsOneMarkerAndTheUserAgentAndKeepsALargeReply) {
  const std::string big(20000, 'r');
  ASSERT_TRUE(server_.Load(R"({"/big": {"default": {"body": ")" + big + R"("}}})"));
  long status = 0;
  EXPECT_EQ(Rest(HTTP_GET, server_.HttpUrl("/big?x=1"), status), 0);
  EXPECT_EQ(status, 200);
  EXPECT_EQ(ReplyText(), big);
  // The buffer may be larger than the text but never smaller than it.
  EXPECT_GE(Context().reply.capacity, big.size());
  // The byte at index length must be the terminator, so the reply can also be read as a C string.
  EXPECT_EQ(Context().reply.data[Context().reply.length], 0);
  const auto requests = server_.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "GET");
  EXPECT_EQ(requests[0].query, "x=1");
  // A one-element vector fails if the header was added twice, so this also proves it is sent only
  // once.
  EXPECT_EQ(requests[0].Header("X-Requested-By"), std::vector<std::string>{"QORLauncher"});
  EXPECT_EQ(requests[0].Header("User-Agent"), std::vector<std::string>{"curl-qorlauncher"});
}

// Fixture keys may name a method and an exact query. A key with a method answers only that method,
// and a key with a query answers only that query, so the last two rows get 405.
TEST_F(RestRequestTest, FixtureRoutesByMethodAndExactQuery) {
  ASSERT_TRUE(server_.Load(R"({"POST /s/S?action=resume": {"default": {"body": "r"}},
                               "/s/S?action=join": {"default": {"body": "j"}},
                               "GET /g": {"default": {"body": "g"}}})"));
  const struct {
    int method;
    const char* path;
    long status;
    const char* reply;
  } cases[] = {
      {HTTP_POST, "/s/S?action=resume", 200, "r"},
      {HTTP_GET, "/s/S?action=join", 200, "j"},
      {HTTP_GET, "/g", 200, "g"},
      {HTTP_POST, "/g", 405, nullptr},
      {HTTP_GET, "/s/S?action=resume", 405, nullptr},
  };
  for (const auto& c : cases) {
    long status = 0;
    // Rest returns 0 even for a 405. The HTTP status comes back through status, not through the
    // result.
    EXPECT_EQ(Rest(c.method, server_.HttpUrl(c.path), status), 0);
    EXPECT_EQ(status, c.status) << c.path;
    // Rows that expect no reply skip the body check.
    if (c.reply != nullptr) {
      EXPECT_EQ(ReplyText(), c.reply);
    }
  }
}

// POST and PUT send an empty body with Content-Length 0, while DELETE and GET send no
// Content-Length. An unknown method code such as 99 goes out as GET.
TEST_F(RestRequestTest, MethodsAndEmptyBodies) {
  ASSERT_TRUE(server_.Load(R"({"/m": {"default": {"body": "ok"}}})"));
  struct Case {
    int method;
    const char* name;
    const char* contentLength;  // "" when the request has none
  };
  const Case cases[] = {{HTTP_POST, "POST", "0"},
                        {HTTP_PUT, "PUT", "0"},
                        {HTTP_DELETE, "DELETE", ""},
                        {HTTP_GET, "GET", ""},
                        {99, "GET", ""}};
  for (const Case& c : cases) {
    // Resetting and reloading for each row keeps Requests() down to this row's one request.
    ASSERT_TRUE(server_.Reset());
    ASSERT_TRUE(server_.Load(R"({"/m": {"default": {"body": "ok"}}})"));
    long status = 0;
    EXPECT_EQ(Rest(c.method, server_.HttpUrl("/m"), status), 0) << c.name;
    EXPECT_EQ(ReplyText(), "ok");
    const auto requests = server_.Requests();
    ASSERT_EQ(requests.size(), 1u) << c.name;
    EXPECT_EQ(requests[0].method, c.name);
    EXPECT_EQ(requests[0].body, "");
    const auto length = requests[0].Header("Content-Length");
    EXPECT_EQ(length.empty() ? "" : length[0], std::string(c.contentLength)) << c.name;
  }
}

// A 407 with Proxy-Authenticate prompts once. When the prompt completes, one retry is made and its
// reply stands, even a second 407. When it does not, the call ends after the first request with
// result 22.
TEST_F(RestRequestTest, ProxyDemandIsAnsweredOnceThenTheRetryCounts) {
  const std::string demand =
      R"({"status": 407, "headers": [["Proxy-Authenticate", "Basic realm=\"p\""]],
          "body": "who?"})";
  struct Case {
    std::string replies;
    bool credentials;  // the prompt completes only with both proxy values set
    int result;
    long status;
    size_t requests;
  };
  const Case cases[] = {
      {demand + R"(, {"body": "fine"})", true, 0, 200, 2},
      {demand + ", " + demand, true, 0, 407, 2},  // no second prompt
      {demand + R"(, {"body": "fine"})", false, 22, 0, 1},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(server_.Reset());
    ASSERT_TRUE(server_.Load(R"({"/p": {"replies": [)" + c.replies + "]}}"));
    // In command-line mode, the prompt's outcome rests on the two proxy fields set next.
    Context().commandLineMode = true;
    Context().proxyUser = c.credentials ? L"u" : L"";
    Context().proxyPassword = c.credentials ? L"pw" : L"";
    long status = 0;
    EXPECT_EQ(Rest(HTTP_GET, server_.HttpUrl("/p"), status), c.result);
    // Status is compared only on success, since a failed call leaves none to check.
    if (c.result == 0) {
      EXPECT_EQ(status, c.status);
    }
    EXPECT_EQ(server_.Requests().size(), c.requests);
    // Every row, including the failing one, must log the 407 notice.
    EXPECT_NE(log_.Take().find(L"HTTP 407 - proxy in use"), std::wstring::npos);
  }
}

// PrepareRequest returns a header list that the caller frees after PerformRequest. A 407 with no
// proxy values cancels the prompt and resets the handle.
TEST_F(RestRequestTest, CancelledPromptResetsTheHandle) {
  ASSERT_TRUE(server_.Load(R"({"/p": {"default": {"status": 407}}})"));
  LauncherContext& context = Context();
  curl_slist* headers = context.PrepareRequest(HTTP_GET, CWString(server_.HttpUrl("/p")));
  EXPECT_EQ(context.PerformRequest(), 22);
  curl_slist_free_all(headers);
  // A reset handle has no URL left to fetch.
  EXPECT_EQ(curl_easy_perform(context.httpHandle), CURLE_URL_MALFORMAT);
}

// With autoRegister on, a 403 logs the autoregister details unless the body has exactly the shape
// code 1 then message, with the message matching ProfileAccessDenied in any letter case. Another
// code, an extra field or a non-JSON body all lead to the log lines.
TEST_F(RestRequestTest, ForbiddenWithAutoRegistrationLogsUnlessTheProfileIsDenied) {
  struct Case {
    const char* body;
    bool logged;
  };
  // The backslashes escape quotes for the fixture's JSON string, so the server sends the JSON
  // shown without them.
  const Case cases[] = {
      {R"({\"code\": 1, \"message\": \"profileACCESSdenied\"})", false},
      {R"({\"code\": 2, \"message\": \"ProfileAccessDenied\"})", true},
      {R"({\"code\": 1, \"x\": 0, \"message\": \"ProfileAccessDenied\"})", true},
      {"<html>forbidden</html>", true},
  };
  Context().autoRegister = true;
  // Given on the command line, so shown escaped.
  Context().email = L"a@b.c\n[forged] line";
  for (const Case& c : cases) {
    ASSERT_TRUE(server_.Load(std::string(R"({"/f": {"default": {"status": 403, "body": ")") +
                             c.body + "\"}}}"));
    // Draining the log first means each row sees only its own lines.
    log_.Take();
    long status = 0;
    EXPECT_EQ(Rest(HTTP_POST, server_.HttpUrl("/f"), status), 0);
    EXPECT_EQ(status, 403);
    const std::wstring logged = log_.Take();
    EXPECT_EQ(logged.find(L"HTTP 403 - Autoregister enabled.\n") != std::wstring::npos, c.logged)
        << c.body;
    if (c.logged) {
      // No full name was set, so it is logged as "<empty>".
      EXPECT_NE(logged.find(L"Autoregister fullname: <empty>.\n"), std::wstring::npos);
      // The newline is logged as \x0A, so the injected text stays on the email's own line.
      EXPECT_NE(logged.find(L"Autoregister email   : a@b.c\\x0A[forged] line.\n"),
                std::wstring::npos);
    }
  }
}

// A 302 with a relative Location is followed on the same server, and Rest reports the final 200
// and its body.
TEST_F(RestRequestTest, FollowsRedirects) {
  ASSERT_TRUE(
      server_.Load(R"({"/old": {"default": {"status": 302, "headers": [["Location", "/new"]]}},
                               "/new": {"default": {"body": "moved"}}})"));
  long status = 0;
  EXPECT_EQ(Rest(HTTP_GET, server_.HttpUrl("/old"), status), 0);
  EXPECT_EQ(status, 200);
  EXPECT_EQ(ReplyText(), "moved");
}

TEST_F(RestRequestTest, RedirectsStayWithinTheOrigin) {
  ScopedEnv env;
  env.Set("QOR_TEST_CA_FILE", FixtureCertDir() + "/ca.pem");
  // The CA file lets the client trust the fixture's HTTPS certificate. The test skips when the
  // CA_FILE hook is not present.
  if (!platform::TestHook(L"CA_FILE")) GTEST_SKIP() << "needs QOR_TEST_HOOKS";
  // A second fixture listens on its own port, which makes it another origin on the same host.
  FixtureServer other("");
  ASSERT_TRUE(other.Ready());
  ASSERT_TRUE(other.Load(R"({"/taken": {"default": {"body": "elsewhere"}}})"));
  const auto to = [](const std::string& status, const std::string& target) {
    return R"({"default": {"status": )" + status + R"(, "headers": [["Location", ")" + target +
           R"("]]}})";
  };
  // /same redirects within its origin, /away goes to the other server, /down goes from the HTTPS
  // port to the HTTP URL, and /loop points at itself.
  ASSERT_TRUE(server_.Load("{\"/same\": " + to("307", server_.HttpUrl("/new")) +
                           ", \"/away\": " + to("302", other.HttpUrl("/taken")) +
                           ", \"/down\": " + to("307", server_.HttpUrl("/new")) + ", \"/loop\": " +
                           to("302", "/loop") + R"(, "/new": {"default": {"body": "moved"}}})"));
  const std::string refused = "Redirect to ";
  const struct {
    const char* name;
    std::string url;
    int result;
    std::string cause;  // TransferFailureLine
  } cases[] = {
      {"same origin", server_.HttpUrl("/same"), 0, ""},
      {"another port", server_.HttpUrl("/away"), 47,
       refused + other.HttpUrl("/taken") +
           " refused: it leaves http://127.0.0.1:" + std::to_string(server_.HttpPort()) + ".\n"},
      {"https to http", server_.HttpsUrl("/down"), 47,
       refused + server_.HttpUrl("/new") +
           " refused: it leaves https://127.0.0.1:" + std::to_string(server_.HttpsPort()) + ".\n"},
      {"without end", server_.HttpUrl("/loop"), 47,
       "Number of redirects hit maximum amount. (47).\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    long status = 0;
    EXPECT_EQ(Rest(HTTP_POST, c.url, status), c.result);
    EXPECT_EQ(WideToUtf8(TransferFailureLine(Context(), c.result)), c.cause);
    // A refused or endless redirect leaves the reply empty rather than holding a redirect page.
    EXPECT_EQ(ReplyText(), c.result == 0 ? "moved" : "");
  }
  // Nothing, not even a connection's request, reached the other origin.
  EXPECT_TRUE(other.Requests().empty());
}

TEST_F(RestRequestTest, RedirectsKeepOrDropThePostAsBrowsersDo) {
  std::string script = R"({"/to": {"default": {"body": "arrived"}})";
  // Builds one fixture script with a route per status code, each one redirecting to /to.
  for (const char* code : {"307", "308", "302", "303"}) {
    script += std::string(R"(, "/)") + code + R"(": {"default": {"status": )" + code +
              R"(, "headers": [["Location", "/to"]]}})";
  }
  script += "}";
  const struct {
    const char* path;
    const char* method;  // of the request that follows the redirect
  } cases[] = {{"/307", "POST"}, {"/308", "POST"}, {"/302", "GET"}, {"/303", "GET"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    ASSERT_TRUE(server_.Reset());
    ASSERT_TRUE(server_.Load(script));
    long status = 0;
    // 307 and 308 keep the POST, while 302 and 303 turn the follow-up into a GET. The follow-up
    // still carries the marker header exactly once.
    EXPECT_EQ(Rest(HTTP_POST, server_.HttpUrl(c.path), status), 0);
    EXPECT_EQ(ReplyText(), "arrived");
    const auto requests = server_.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].method, c.method);
    EXPECT_EQ(requests[1].Header("X-Requested-By"), std::vector<std::string>{"QORLauncher"});
  }
}

}  // namespace
}  // namespace qortest
