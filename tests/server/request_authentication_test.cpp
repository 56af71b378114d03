// The command line's credentials in the context: API-key lists, header-token lists and how
// their tokens reach the log.
#include "server/request_authentication.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "context/launcher_context.h"
#include "server/credential_masking.h"
#include "tests/support/log_capture.h"
#include "tests/support/sandbox.h"

namespace {

const std::string kMask(20, '*');

TEST(RequestAuthenticationTest, ApiKeyListIsUsedFromItsEnd) {
  const struct {
    const wchar_t* text;
    std::vector<CWString> list;
  } cases[] = {
      {L"k1,k2,k3", {L"k3", L"k2", L"k1"}},
      {L"k,", {L"k"}},
      {L",,a,,b,", {L"b", L"a"}},
      {L",", {}},
      {L"single", {}},
      {L"", {}},
  };
  for (const auto& c : cases) {
    LauncherContext context;
    context.apiKeyList = {L"stale"};
    context.SetApiKey(c.text);
    EXPECT_EQ(context.apiKey, c.text);
    EXPECT_EQ(context.apiKeyList, c.list) << CAString(c.text);
  }
}

TEST(RequestAuthenticationTest, HeaderTokenMasking) {
  const struct {
    const char* line;
    std::string shown;
  } cases[] = {
      {"Authorization: Bearer abc", "Authorization: " + kMask},
      {"X-Key:value:more", "X-Key: " + kMask},
      {":secret", ": " + kMask},
      {"bare-token", kMask},
      {"", kMask},
  };
  for (const auto& c : cases) {
    const CAString once = MaskHeaderToken(c.line);
    EXPECT_EQ(once, c.shown) << c.line;
    EXPECT_EQ(MaskHeaderToken(once), once) << c.line;
  }
}

TEST(RequestAuthenticationTest, HeaderListsStoredAsGivenAndLoggedMasked) {
  qortest::Sandbox sandbox;
  qortest::LogCapture log(sandbox.tmp + "/log");
  const CWString text = L"[X-Token: t0ps3cret][plain] junk [Proxy-Authorization: Basic cHc=]";
  const std::vector<CAString> items = {"X-Token: t0ps3cret", "plain",
                                       "Proxy-Authorization: Basic cHc="};
  for (const bool debug : {false, true}) {
    LauncherContext context;
    context.debugVerbose = debug;
    context.headerAuthTokens = {"stale"};
    context.SetHeaderAuthList(text);
    // Shown with its control characters escaped, kept as given.
    context.SetProxyHeaderAuthList(
        L"[P: s\x1b"
        L"3]");
    EXPECT_EQ(context.headerAuthText, text);
    EXPECT_EQ(context.headerAuthTokens, items);
    EXPECT_EQ(context.proxyHeaderAuthText,
              L"[P: s\x1b"
              L"3]");
    EXPECT_EQ(context.proxyHeaderAuthTokens, std::vector<CAString>{"P: s\x1b"
                                                                   "3"});
    const std::wstring expected =
        debug ? L"Header Auth List:\nX-Token: t0ps3cret\nplain\nProxy-Authorization: Basic "
                L"cHc=\nProxy Header Auth List:\nP: s\\x1B3\n"
              : CWString("Header Auth List:\nX-Token: " + kMask + "\n" + kMask +
                         "\nProxy-Authorization: " + kMask +
                         "\nProxy Header Auth List:\nP: " + kMask + "\n");
    EXPECT_EQ(log.Take(), expected) << debug;
  }
}

}  // namespace
