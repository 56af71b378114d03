// Downloads against the fixture server: the error-file rule, the proxy 407 retry, transport
// failures, size bounds, links at the names, content encodings, redirects and the limited
// verbose trace.
#include <signal.h>
#include <sys/resource.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/test_hooks.h"
#include "server/file_download.h"
#include "tests/server/http_fixture.h"
#include "tests/support/scoped_env.h"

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
      {"truncated", R"({"body": "abcdef", "content_length": 100})", false, 18, 200, nullptr,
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
    // No private file of an attempt is left beside them.
    for (const auto& entry : fs::directory_iterator(box_.work)) {
      EXPECT_TRUE(entry.path() == target || entry.path() == errorFile) << entry.path();
    }
  }
}

TEST_F(DownloadTest, LinksAtTheTargetAndTheErrorFileAreReplacedNeverFollowed) {
  const std::string outside = box_.root + "/outside";
  const std::string target = box_.work + "/pkg.zip";
  const std::string errorFile = target + ".downloaderror";
  const struct {
    const char* reply;
    int result;
    const char* target;  // nullptr: no target afterwards
    const char* errorFile;
  } cases[] = {
      {R"({"body": "package"})", 0, "package", nullptr},
      {R"({"status": 404, "body": "missing"})", 22, nullptr, "missing"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reply);
    fs::remove_all(outside);
    fs::create_directories(outside);
    std::ofstream(outside + "/victim") << "victim";
    fs::create_symlink(outside + "/victim", target);
    fs::create_symlink(outside + "/created", errorFile);
    ASSERT_TRUE(server_.Load(R"({"/d": {"default": )" + std::string(c.reply) + "}}"));
    long status = 0;
    EXPECT_EQ(DownloadToFile(CWString(server_.HttpUrl("/d")), CWString(target), status), c.result);
    EXPECT_EQ(ReadFileBytes(outside + "/victim"), "victim");
    EXPECT_FALSE(fs::exists(fs::symlink_status(outside + "/created")));
    EXPECT_EQ(fs::is_regular_file(fs::symlink_status(target)), c.target != nullptr);
    EXPECT_EQ(fs::exists(fs::symlink_status(target)), c.target != nullptr);
    if (c.target != nullptr) {
      EXPECT_EQ(ReadFileBytes(target), c.target);
    }
    EXPECT_EQ(fs::is_regular_file(fs::symlink_status(errorFile)), c.errorFile != nullptr);
    EXPECT_EQ(fs::exists(fs::symlink_status(errorFile)), c.errorFile != nullptr);
    if (c.errorFile != nullptr) {
      EXPECT_EQ(ReadFileBytes(errorFile), c.errorFile);
    }
    fs::remove(target);
    fs::remove(errorFile);
  }
}

TEST_F(DownloadTest, FailedTransfersKeepTheEarlierTargetAndSayWhy) {
  const std::string body(100, 'b');
  // 1 MiB free everywhere, so that the floor rows can stop a body of 100 bytes.
  ScopedEnv env;
  env.Set("QOR_TEST_FREE_SPACE_MB", "1");
  const bool hooked = platform::TestHook(L"FREE_SPACE_MB").has_value();
  const std::string tooLarge =
      "The download is larger than 99 bytes, the most this file may hold; "
      "not kept.";
  const struct {
    const char* name;
    std::string reply;
    DownloadBounds bounds;
    int result;
    long status;
    std::string cause;
  } cases[] = {
      {"lying length",
       R"({"body": "abcdef", "content_length": 100})",
       {},
       18,
       200,
       "transfer closed with 94 bytes remaining to read. (18)."},
      {"declared length past the bound", R"({"body": ")" + body + R"("})", {99}, 63, 2, tooLarge},
      {"chunked past the bound",
       R"({"body": ")" + body + R"(", "chunked": true})",
       {99},
       63,
       2,
       tooLarge},
      {"inflated past the bound",
       R"({"body": ")" + body + R"(", "encoding": "gzip"})",
       {99},
       63,
       2,
       tooLarge},
      {"endless past the bound", R"({"endless": true})", {99}, 63, 2, tooLarge},
      {"at the bound", R"({"body": ")" + body + R"(", "chunked": true})", {100}, 0, 200, ""},
      {"one byte past the free-space floor",
       R"({"body": ")" + body + R"("})",
       {0, (1 << 20) - 99},
       23,
       2,
       "There is not enough space on the disk. The download stopped to keep 1048477 bytes free "
       "in " +
           box_.work + "/ (1048576 bytes free)."},
      {"at the free-space floor",
       R"({"body": ")" + body + R"("})",
       {0, (1 << 20) - 100},
       0,
       200,
       ""},
  };
  const std::string target = box_.work + "/pkg.zip";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.bounds.keepFreeBytes != 0 && !hooked) continue;
    std::ofstream(target) << "earlier";
    ASSERT_TRUE(server_.Load(R"({"/d": {"default": )" + c.reply + "}}"));
    long status = 0;
    CWString cause;
    EXPECT_EQ(
        DownloadToFile(CWString(server_.HttpUrl("/d")), CWString(target), status, c.bounds, &cause),
        c.result);
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(ReadFileBytes(target), c.result == 0 ? body : "earlier");
    EXPECT_EQ(cause, Utf8ToWide(c.cause));
    const std::wstring log = log_.Take();
    EXPECT_EQ(
        log.find(L"Download to " + Utf8ToWide(target) + L" failed (" + std::to_wstring(c.result) +
                 L"): " + Utf8ToWide(c.cause)) != std::wstring::npos,
        c.result != 0)
        << log;
    EXPECT_EQ(std::distance(fs::directory_iterator(box_.work), fs::directory_iterator()), 1);
  }
}

TEST_F(DownloadTest, AFailedWriteFreesTheDiskAndNamesTheCause) {
  const std::string served = box_.root + "/big.bin";
  std::ofstream(served, std::ios::binary) << std::string(3 << 20, 'w');
  ASSERT_TRUE(server_.Load(R"({"/d": {"default": {"body_file": ")" + served + R"("}}})"));
  const std::string target = box_.work + "/pkg.zip";
  // Writes past a file size limit fail the way they do on a full disk.
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  const rlimit small{1 << 20, saved.rlim_max};
  const auto oldHandler = signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  long status = 0;
  CWString cause;
  const int result =
      DownloadToFile(CWString(server_.HttpUrl("/d")), CWString(target), status, {}, &cause);
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, oldHandler);
  EXPECT_EQ(result, 23);
  EXPECT_EQ(cause, L"There is not enough space on the disk.");
  EXPECT_TRUE(fs::is_empty(box_.work));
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
