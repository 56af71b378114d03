// The server's launcher version: the endpoint's URL, the answer as text, the failure roads, and
// the server's certificate always checked.
#include "server/server_launcher_version.h"

#include <gtest/gtest.h>

#include "tests/server/http_fixture.h"
#include "tests/support/scoped_env.h"

namespace qortest {
namespace {

// Requests go to this path under "/qor" whenever no site URL is set, whatever uiBasePath says.
constexpr char kPath[] = "/qor/api/v2/site/compatibility/launcherversion/";

class ServerLauncherVersionTest : public HttpFixtureTest {
 protected:
  void PointAt(int port, const wchar_t* scheme = L"http") {
    Context().serverScheme = scheme;
    Context().serverHost = L"127.0.0.1";
    Context().serverPort = CWString(std::to_string(port));
  }
  // The body is spliced into the fixture's JSON, so an escape such as "\\n" reaches the reply as a
  // real newline.
  bool Serve(const std::string& body) {
    return server_.Load(std::string(R"({")") + kPath + R"(": {"default": {"body": ")" + body +
                        R"("}}})");
  }
  // Asked both ways, the server's reply gives no answer: nothing stored or printed, 0, and the
  // log says `why`.
  void ExpectNoAnswer(const std::wstring& why) {
    // Seeding the answer proves that nothing was written into it.
    CWString answer = L"untouched";
    EXPECT_EQ(GetServerLauncherVersion(Context(), &answer), 0);
    EXPECT_EQ(answer, L"untouched");
    // With a null out string a success would print, so capturing stdout shows that a failure
    // prints nothing.
    testing::internal::CaptureStdout();
    EXPECT_EQ(GetServerLauncherVersion(Context(), nullptr), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_NE(log_.Take().find(why), std::wstring::npos);
  }
};

TEST_F(ServerLauncherVersionTest, AnswerIsTheVersionTheBodyHolds) {
  // The trailing newline is trimmed from the answer.
  ASSERT_TRUE(Serve("12.0.5.1200\\n"));
  PointAt(server_.HttpPort());
  Context().uiBasePath = true;  // the endpoint lies under "/qor" all the same
  Context().verbose = true;
  CWString answer;
  // 1 means an answer was given, 0 means none, and -1 comes only with no handle.
  EXPECT_EQ(GetServerLauncherVersion(Context(), &answer), 1);
  EXPECT_EQ(answer, L"12.0.5.1200");
  const auto requests = server_.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "GET");
  EXPECT_EQ(requests[0].path, kPath);
  // The request goes out with no Authorization header.
  EXPECT_TRUE(requests[0].Header("Authorization").empty());
  EXPECT_NE(log_.Take().find(L"Launcher's Server get launcher version succeeded.\n"),
            std::wstring::npos);

  // Without an out string the answer is printed.
  testing::internal::CaptureStdout();
  EXPECT_EQ(GetServerLauncherVersion(Context(), nullptr), 1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "12.0.5.1200\n");
}

TEST_F(ServerLauncherVersionTest, BodyThatIsNoVersionIsRefused) {
  PointAt(server_.HttpPort());
  // An empty body, an HTML page and a lone newline all count as no version.
  for (const char* body : {"", "<!DOCTYPE html><html><body>Sign in</body></html>", "\\n"}) {
    SCOPED_TRACE(body);
    ASSERT_TRUE(Serve(body));
    ExpectNoAnswer(L"Server launcher version answer is not a version.\n");
  }
}

TEST_F(ServerLauncherVersionTest, LongBodiesAreReadWholeUpToABound) {
  PointAt(server_.HttpPort());
  // Blanks after the version are trimmed however many there are, up to the bound.
  for (size_t size : {4096u, 8193u, 65536u}) {
    // size - 3 blanks make the body exactly size bytes. Bodies of 4096, 8193 and 65536 bytes are
    // all read and trimmed.
    ASSERT_TRUE(Serve("7.1" + std::string(size - 3, ' ')));
    CWString answer;
    EXPECT_EQ(GetServerLauncherVersion(Context(), &answer), 1);
    EXPECT_EQ(answer, L"7.1");
  }
  // One byte more than 65536 is refused, so the bound is 65536 bytes.
  ASSERT_TRUE(Serve("7.1" + std::string(65537 - 3, ' ')));
  CWString answer = L"untouched";
  EXPECT_EQ(GetServerLauncherVersion(Context(), &answer), 0);
  EXPECT_EQ(answer, L"untouched");
}

TEST_F(ServerLauncherVersionTest, StatusOtherThan200IsAFailedTransfer) {
  PointAt(server_.HttpPort());
  // 201 fails as well: only exactly 200 counts.
  for (const int status : {404, 500, 201}) {
    SCOPED_TRACE(status);
    // The page looks like a version: only the status tells it is none.
    ASSERT_TRUE(server_.Load(std::string(R"({")") + kPath + R"(": {"default": {"status": )" +
                             std::to_string(status) + R"(, "body": "12.0.5.1200"}}})"));
    ExpectNoAnswer(L"Launcher's Server get launcher version failed. HTTP status " +
                   std::to_wstring(status) + L".\n");
  }
}

TEST_F(ServerLauncherVersionTest, FailedTransferLeavesTheAnswerAlone) {
  // A body first, so the reply block has room for the failure text.
  ASSERT_TRUE(Serve("12.0.1.1"));
  PointAt(server_.HttpPort());
  CWString answer;
  ASSERT_EQ(GetServerLauncherVersion(Context(), &answer), 1);
  PointAt(1);  // nothing listens there
  Context().verbose = true;
  log_.Take();
  answer = L"untouched";
  testing::internal::CaptureStdout();
  EXPECT_EQ(GetServerLauncherVersion(Context(), &answer), 0);
  EXPECT_EQ(GetServerLauncherVersion(Context(), nullptr), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(answer, L"untouched");
  const std::string failure = "Launcher's Server get launcher version failed. ";
  // The failure text is written into the reply buffer as well as the log.
  EXPECT_EQ(ReplyText().substr(0, failure.size()), failure);
  EXPECT_NE(log_.Take().find(CWString(failure)), std::wstring::npos);
}

// Without QOR_TEST_CA_FILE the fixture's certificate is not trusted. The handshake fails, so the
// server records no request.
TEST_F(ServerLauncherVersionTest, ServerCertificateIsChecked) {
  ASSERT_TRUE(Serve("12.0.1.1"));
  PointAt(server_.HttpsPort(), L"https");
  ScopedEnv env;
  env.Unset("QOR_TEST_CA_FILE");
  CWString answer = L"untouched";
  EXPECT_EQ(GetServerLauncherVersion(Context(), &answer), 0);
  EXPECT_EQ(answer, L"untouched");
  EXPECT_TRUE(server_.Requests().empty());
}

// A null httpHandle returns -1 before anything is sent and leaves the answer alone.
TEST_F(ServerLauncherVersionTest, NoHandleSendsNothing) {
  Context().httpHandle = nullptr;
  CWString answer = L"untouched";
  EXPECT_EQ(GetServerLauncherVersion(Context(), &answer), -1);
  EXPECT_EQ(answer, L"untouched");
}

// A site URL replaces scheme, host, port and "/qor". Without one, an empty port is written as
// ":0".
TEST(ServerLauncherVersionUrlTest, SiteOrSchemeHostAndPort) {
  const struct {
    const wchar_t* site;
    const wchar_t* port;
    const wchar_t* url;
  } cases[] = {
      {L"https://site.example/qorui", L"443",
       L"https://site.example/qorui/api/v2/site/compatibility/launcherversion/"},
      {L"", L"8443", L"https://h.example:8443/qor/api/v2/site/compatibility/launcherversion/"},
      {L"", L"", L"https://h.example:0/qor/api/v2/site/compatibility/launcherversion/"},
  };
  for (const auto& c : cases) {
    LauncherContext context;
    context.siteUrl = c.site;
    context.serverScheme = L"https";
    context.serverHost = L"h.example";
    context.serverPort = c.port;
    context.uiBasePath = true;
    EXPECT_EQ(ServerLauncherVersionUrl(context), c.url);
  }
}

}  // namespace
}  // namespace qortest
