// Downloads against the fixture server: the error-file rule, the proxy 407 retry, transport
// failures, content encodings, redirects and the limited verbose trace.
#include <filesystem>
#include <fstream>
#include <string>

#include "server/file_download.h"
#include "tests/server/http_fixture.h"

namespace qortest {
namespace {

namespace fs = std::filesystem;

using DownloadTest = HttpFixtureTest;

const char kDemand[] =
    R"({"status": 407, "headers": [["Proxy-Authenticate", "Basic realm=\"p\""]],
        "body": "proxy says no"})";

TEST_F(DownloadTest, ResultsStatusesAndFilesLeft) {
  struct Case {
    const char* name;
    std::string replies;  // the reply sequence of /d
    bool credentials;
    int result;
    long status;
    const char* target;  // nullptr: no target file afterwards
    const char* errorFile;
  };
  const std::string demand = kDemand;
  const Case cases[] = {
      {"200", R"({"body": "package"})", false, 0, 200, "package", nullptr},
      {"404", R"({"status": 404, "body": "missing"})", false, 22, 404, nullptr, "missing"},
      {"empty 200", R"({"body": ""})", false, 0, 200, "", nullptr},
      {"407 then 200", demand + R"(, {"body": "second"})", true, 0, 200, "second", nullptr},
      {"407 twice", demand + R"(, {"status": 407, "body": "again"})", true, 22, 407, nullptr,
       "again"},
      {"407 cancelled", demand, false, 22, 2, nullptr, "proxy says no"},
      {"truncated", R"({"body": "abcdef", "content_length": 100})", false, 18, 200, "abcdef",
       nullptr},
      {"302 not followed", R"({"status": 302, "headers": [["Location", "/x"]], "body": "go"})",
       false, 22, 302, nullptr, "go"},
      {"gzip", R"({"body": "squeezed text", "encoding": "gzip"})", false, 0, 200, "squeezed text",
       nullptr},
      {"zstd", R"({"body": "squeezed text", "encoding": "zstd"})", false, 0, 200, "squeezed text",
       nullptr},
  };
  const std::string target = box_.work + "/pkg.zip";
  const std::string errorFile = target + ".downloaderror";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(server_.Load(R"({"/d": {"replies": [)" + c.replies + "]}}"));
    Context().commandLineMode = true;
    Context().proxyUser = c.credentials ? L"u" : L"";
    Context().proxyPassword = c.credentials ? L"pw" : L"";
    fs::remove(target);
    // A stale error file never survives a download.
    std::ofstream(errorFile) << "stale";
    long status = -1;
    EXPECT_EQ(DownloadToFile(CWString(server_.HttpUrl("/d")), CWString(target), status), c.result);
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(fs::exists(target), c.target != nullptr);
    if (c.target != nullptr) {
      EXPECT_EQ(ReadFileBytes(target), c.target);
    }
    EXPECT_EQ(fs::exists(errorFile), c.errorFile != nullptr);
    if (c.errorFile != nullptr) {
      EXPECT_EQ(ReadFileBytes(errorFile), c.errorFile);
    }
  }
}

TEST_F(DownloadTest, TargetThatCannotBeOpened) {
  ASSERT_TRUE(server_.Load(R"({"/d": {"default": {"body": "x"}}})"));
  long status = -1;
  const std::string target = box_.work + "/no/such/folder/pkg.zip";
  EXPECT_EQ(DownloadToFile(CWString(server_.HttpUrl("/d")), CWString(target), status), 23);
  EXPECT_EQ(status, 2);
  EXPECT_TRUE(server_.Requests().empty());
  EXPECT_NE(log_.Take().find(L"Unable to open download target file for writing - "),
            std::wstring::npos);
}

TEST_F(DownloadTest, SlowBodyInPiecesIsTracedOnceThenByHeaderLines) {
  const std::string body(10000, 'z');
  ASSERT_TRUE(server_.Load(R"({"/slow": {"default": {"body": ")" + body +
                           R"(", "pieces": 3, "delay": 0.2}}})"));
  Context().verbose = true;
  long status = 0;
  const std::string target = box_.work + "/slow.bin";
  EXPECT_EQ(DownloadToFile(CWString(server_.HttpUrl("/slow")), CWString(target), status), 0);
  EXPECT_EQ(ReadFileBytes(target), body);
  const std::wstring trace = log_.Take();
  // The request header is the one dump shown; every received piece gives only its header line.
  EXPECT_NE(trace.find(L"=> Send header, "), std::wstring::npos);
  EXPECT_NE(trace.find(L"0000: 47 45 54 20 2f 73 6c 6f 77"), std::wstring::npos);
  EXPECT_EQ(trace.find(L"0000: 7a 7a"), std::wstring::npos);
  size_t pieces = 0;
  for (size_t at = trace.find(L"<= Recv data, "); at != std::wstring::npos;
       at = trace.find(L"<= Recv data, ", at + 1)) {
    EXPECT_EQ(trace.substr(trace.find(L'\n', at) - 16, 16), L"[skipping print]");
    ++pieces;
  }
  EXPECT_GE(pieces, 3u);
  EXPECT_NE(trace.find(L"== Info: "), std::wstring::npos);
}

}  // namespace
}  // namespace qortest
