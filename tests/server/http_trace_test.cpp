// The verbose trace: dump layout, the download byte limit, the callback's context, character
// mapping and masking.
#include "server/http_trace.h"

#include <gtest/gtest.h>

#include <string>

#include "context/launcher_context.h"
#include "tests/support/log_capture.h"

namespace {

std::string Dump(const std::string& bytes, HttpTraceSettings& trace,
                 const char* label = "=> Send data") {
  return FormatTraceDump(label, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                         trace);
}

TEST(TraceDump, TwentyBytesGiveOneFullRowAndOnePaddedRow) {
  HttpTraceSettings trace;
  EXPECT_EQ(Dump("0123456789abcdefWXYZ", trace),
            "=> Send data, 0000000020 bytes (0x00000014)\n"
            "0000: 30 31 32 33 34 35 36 37 38 39 61 62 63 64 65 66 0123456789abcdef\n"
            "0010: 57 58 59 5a                                     WXYZ\n");
}

TEST(TraceDump, MapsControlAndHighBytesToDotsButKeepsDelete) {
  HttpTraceSettings trace;
  const std::string bytes{'\n', '\x7f', '\x80', '\xff', '\0', ' ', '~'};
  EXPECT_EQ(Dump(bytes, trace),
            "=> Send data, 0000000007 bytes (0x00000007)\n"
            "0000: 0a 7f 80 ff 00 20 7e                            .\x7f... ~\n");
}

TEST(TraceDump, DownloadLimitShowsOnePartialDumpThenHeaderLinesOnly) {
  HttpTraceSettings trace{256, true};
  const std::string first = Dump(std::string(300, 'h'), trace, "=> Send header");
  EXPECT_EQ(first.substr(0, first.find('\n') + 1),
            "=> Send header, 0000000300 bytes (0x0000012c) -- limiting to 256 bytes\n");
  EXPECT_EQ(std::count(first.begin(), first.end(), '\n'), 17);  // header and 16 rows
  EXPECT_FALSE(trace.limitPending);
  for (const size_t size : {4096u, 4096u, 1808u}) {
    EXPECT_EQ(Dump(std::string(size, 'd'), trace, "<= Recv data"),
              size == 1808u ? "<= Recv data, 0000001808 bytes (0x00000710) [skipping print]\n"
                            : "<= Recv data, 0000004096 bytes (0x00001000) [skipping print]\n");
  }
}

TEST(TraceDump, ShortFirstDumpUnderTheLimitIsComplete) {
  HttpTraceSettings trace{256, true};
  EXPECT_EQ(Dump("GET", trace),
            "=> Send data, 0000000003 bytes (0x00000003)\n"
            "0000: 47 45 54                                        GET\n");
}

TEST(DebugCallback, DumpsWithTheContextItIsGiven) {
  // Both limits are pending: only the given context's one full dump may be used up.
  LauncherContext& global = GetLauncherContext();
  const HttpTraceSettings saved = global.trace;
  global.trace = HttpTraceSettings{256, true};
  LauncherContext context;
  context.trace = HttpTraceSettings{256, true};
  char body[] = "body";
  EXPECT_EQ(HttpDebugCallback(nullptr, CURLINFO_DATA_IN, body, 4, &context), 0);
  EXPECT_FALSE(context.trace.limitPending);
  EXPECT_TRUE(global.trace.limitPending);
  global.trace = saved;
}

TEST(HeaderMasking, HidesCredentialsKeepingSchemeAndLength) {
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {"GET / HTTP/1.1\r\nAuthorization: Basic dXNlcjpwdw==\r\nHost: a\r\n\r\n",
       "GET / HTTP/1.1\r\nAuthorization: Basic ************\r\nHost: a\r\n\r\n"},
      {"proxy-authorization: QOR key\r\n", "proxy-authorization: QOR ***\r\n"},
      {"Cookie: a=1; b=2\r\n", "Cookie: ********\r\n"},
      {"set-cookie: id=42; Path=/\n", "set-cookie: *************\n"},
      {"X-Cookie: keep\r\nAuthorizationX: keep\r\n", "X-Cookie: keep\r\nAuthorizationX: keep\r\n"},
      {"Authorization: Bearer", "Authorization: Bearer"},
      {"GET /qor/api/v2/site/util/chooser/dashboard/P/u/TOKEN1 HTTP/1.1\r\nHost: a\r\n",
       "GET /qor/api/v2/site/util/chooser/dashboard/********** HTTP/1.1\r\nHost: a\r\n"},
      {"GET /x/util/choosergroup/dashboard/P/u/T HTTP/1.1\r\n",
       "GET /x/util/choosergroup/dashboard/***** HTTP/1.1\r\n"},
      {"POST /qor/api/v1/events/enc%7Bu%7D/enc%7Bt%7D HTTP/1.1\r\n",
       "POST /qor/api/v1/events/********************* HTTP/1.1\r\n"},
      {"GET /qor/api/v2/site/util/chooser/P HTTP/1.1\r\n",
       "GET /qor/api/v2/site/util/chooser/P HTTP/1.1\r\n"},
      {"Host: a\r\nX: /api/v1/events/keep\r\n", "Host: a\r\nX: /api/v1/events/keep\r\n"},
      // A forged request line: every marker's path is masked, not only the first.
      {"GET /util/chooser/dashboard/a b/util/chooser/dashboard/u/t HTTP/1.1\r\n",
       "GET /util/chooser/dashboard/* b/util/chooser/dashboard/*** HTTP/1.1\r\n"},
  };
  for (const Case& c : cases) {
    std::string text = c.in;
    MaskHeaderSecrets(text);
    EXPECT_EQ(text, c.out);
  }
}

TEST(HeaderMasking, HeaderDumpsAreMaskedUnlessDebugVerbose) {
  qortest::LogCapture log(::testing::TempDir() + "trace_mask.log");
  LauncherContext context;
  context.verbose = true;
  const std::string header = "Authorization: Basic secret\r\n";
  for (const bool debugVerbose : {false, true}) {
    context.debugVerbose = debugVerbose;
    for (const char* label : {"=> Send header", "<= Recv data"}) {
      std::FILE* stream = std::tmpfile();
      ASSERT_NE(stream, nullptr);
      DumpTraceData(label, stream, header.data(), header.size(), context);
      std::rewind(stream);
      std::string text(4096, '\0');
      text.resize(std::fread(text.data(), 1, text.size(), stream));
      std::fclose(stream);
      const bool masked = !debugVerbose && std::string(label) == "=> Send header";
      EXPECT_EQ(text.find("secret") == std::string::npos, masked) << label << debugVerbose;
      EXPECT_NE(text.find("asic "), std::string::npos);  // the scheme stays
      EXPECT_EQ(log.Take().find(L"secret") == std::wstring::npos, masked);
    }
  }
}

TEST(HeaderMasking, HeaderAuthItemsAreMaskedUnderTheirOwnNames) {
  qortest::LogCapture log(::testing::TempDir() + "trace_items.log");
  LauncherContext context;
  context.verbose = true;
  context.headerAuthTokens = {CAString("X-One: SECRETONE"), CAString(" x-two :SECRETTWO")};
  context.proxyHeaderAuthTokens = {CAString("X-Proxy-Key: SECRETPRX"), CAString("no-colon")};
  const std::string header =
      "X-One: SECRETONE\r\nX-TWO: SECRETTWO\r\nX-Proxy-Key: SECRETPRX\r\nHost: KEEPHOST\r\n";
  for (const bool debugVerbose : {false, true}) {
    context.debugVerbose = debugVerbose;
    std::FILE* stream = std::tmpfile();
    ASSERT_NE(stream, nullptr);
    DumpTraceData("=> Send header", stream, header.data(), header.size(), context);
    std::rewind(stream);
    std::string text(4096, '\0');
    text.resize(std::fread(text.data(), 1, text.size(), stream));
    std::fclose(stream);
    // The character columns of the dump's rows, joined.
    std::string shown;
    for (size_t at = text.find('\n') + 1; at < text.size(); at = text.find('\n', at) + 1) {
      shown += text.substr(at + 6 + 3 * 16, text.find('\n', at) - (at + 6 + 3 * 16));
    }
    for (const char* secret : {"SECRETONE", "SECRETTWO", "SECRETPRX"}) {
      EXPECT_EQ(shown.find(secret) == std::string::npos, !debugVerbose) << secret << debugVerbose;
    }
    EXPECT_NE(shown.find("KEEPHOST"), std::string::npos);
    log.Take();
  }
}

TEST(DebugCallback, InfoTextIsMaskedUnlessDebugVerboseAndEscaped) {
  qortest::LogCapture log(::testing::TempDir() + "trace_info.log");
  LauncherContext context;
  char info[] = "Issue another request to this URL: 'http://u:pw@h/\x1b]0;t\x07'\n";
  for (const bool debugVerbose : {false, true}) {
    context.debugVerbose = debugVerbose;
    EXPECT_EQ(HttpDebugCallback(nullptr, CURLINFO_TEXT, info, sizeof(info) - 1, &context), 0);
    EXPECT_EQ(log.Take(), std::wstring(L"== Info: Issue another request to this URL: 'http://u:") +
                              (debugVerbose ? L"pw" : L"**") + L"@h/\\x1B]0;t\\x07'\n");
  }
}

}  // namespace
