// Where the old-manifest question is asked and how its answers read.
#include "ui/trust_question.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "context/launcher_context.h"
#include "platform/yes_no_question.h"
#include "tests/support/log_capture.h"
#include "tests/support/sandbox.h"

namespace {

// Standard input reads `text` (or /dev/null when null) for one scope.
class StdinFrom {
 public:
  explicit StdinFrom(const char* text) : saved_(dup(0)) {
    int fd = -1;
    if (text == nullptr) {
      fd = open("/dev/null", O_RDONLY);
    } else {
      int ends[2];
      EXPECT_EQ(pipe(ends), 0);
      EXPECT_EQ(write(ends[1], text, std::char_traits<char>::length(text)),
                static_cast<ssize_t>(std::char_traits<char>::length(text)));
      close(ends[1]);
      fd = ends[0];
    }
    dup2(fd, 0);
    close(fd);
    clearerr(stdin);
  }
  ~StdinFrom() {
    dup2(saved_, 0);
    close(saved_);
    clearerr(stdin);
  }
  StdinFrom(const StdinFrom&) = delete;
  StdinFrom& operator=(const StdinFrom&) = delete;

 private:
  int saved_;
};

platform::Answer g_scripted = platform::Answer::None;
std::wstring g_caption;

platform::Answer Scripted(std::wstring_view caption, std::wstring_view) {
  g_caption = caption;
  return g_scripted;
}

class TrustQuestionTest : public ::testing::Test {
 protected:
  TrustQuestionTest() { platform::SetWindowQuestion(Scripted); }
  ~TrustQuestionTest() override { platform::SetWindowQuestion(nullptr); }
  qortest::Sandbox sandbox_;
  qortest::LogCapture log_{sandbox_.tmp + "/log"};
  LauncherContext context_;
};

TEST_F(TrustQuestionTest, WindowAnswersCount) {
  g_scripted = platform::Answer::Yes;
  EXPECT_TRUE(AskToTrustOldManifest(context_, L"https://h:443"));
  EXPECT_EQ(g_caption, L"Velantis Client Launcher");
  g_scripted = platform::Answer::No;
  EXPECT_FALSE(AskToTrustOldManifest(context_, L"https://h:443"));
}

TEST_F(TrustQuestionTest, NoWindowAndNoTerminalIsNo) {
  g_scripted = platform::Answer::None;
  StdinFrom input(nullptr);
  EXPECT_FALSE(AskToTrustOldManifest(context_, L"https://h:443"));
  EXPECT_EQ(log_.Take(), L"No answer could be obtained; taken as No.\n");
}

TEST_F(TrustQuestionTest, CommandLineModeAsksAtTheConsole) {
  context_.commandLineMode = true;
  g_scripted = platform::Answer::Yes;  // must not be asked
  g_caption.clear();
  const struct {
    const char* input;
    bool expected;
  } cases[] = {{"y\n", true},           {"YES\r\n", true}, {"Yes", true},   {"n\n", false},
               {"yes please\n", false}, {"", false},       {"\ny\n", false}};
  for (const auto& c : cases) {
    StdinFrom input(c.input);
    testing::internal::CaptureStdout();
    EXPECT_EQ(AskToTrustOldManifest(context_, L"https://site/x"), c.expected) << c.input;
    const std::string shown = testing::internal::GetCapturedStdout();
    EXPECT_EQ(shown,
              "This Velantis Session has an old manifest format that is not secure.\n\nIf you "
              "trust the site https://site/x, then you can continue to launch using it otherwise "
              "press No to abort the launch. [y/N] ");
  }
  EXPECT_TRUE(g_caption.empty());
}

}  // namespace
