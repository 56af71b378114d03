// Where the old-manifest question is asked and how its answers read.
#include "ui/trust_question.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "context/launcher_context.h"
#include "platform/ui_script.h"
#include "tests/support/log_capture.h"
#include "tests/support/sandbox.h"
#include "tests/support/scoped_env.h"

namespace {

// Standard input reads `text` (or /dev/null when null) for one scope.
class StdinFrom {
 public:
  // The current descriptor 0 is duplicated first so that the destructor can restore the real
  // standard input after a pipe or /dev/null has taken its place.
  explicit StdinFrom(const char* text) : saved_(dup(0)) {
    int fd = -1;
    if (text == nullptr) {
      fd = open("/dev/null", O_RDONLY);
    } else {
      int ends[2];
      EXPECT_EQ(pipe(ends), 0);
      EXPECT_EQ(write(ends[1], text, std::char_traits<char>::length(text)),
                static_cast<ssize_t>(std::char_traits<char>::length(text)));
      // Closing the write end once the whole text is written makes a reader see end of input right
      // after the text.
      close(ends[1]);
      fd = ends[0];
    }
    // dup2 points descriptor 0 at the new source, which holds its own reference, so the temporary
    // descriptor can be closed.
    dup2(fd, 0);
    close(fd);
    // This drops any end-of-file or error flag that the stdin stream kept from an earlier case,
    // because the loop below reuses the same stream.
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

class TrustQuestionTest : public ::testing::Test {
 protected:
  // Resetting the back end keeps a script or back end chosen by one test from reaching the next.
  ~TrustQuestionTest() override { platform::ResetUiBackEnd(); }
  qortest::Sandbox sandbox_;
  qortest::LogCapture log_{sandbox_.tmp + "/log"};
  LauncherContext context_;
};

TEST_F(TrustQuestionTest, WindowAnswersCount) {
  platform::UseUiScript("answer yes\nanswer no\n");
  // Each window question uses up one answer line of the script, in order: first yes, then no.
  EXPECT_TRUE(AskToTrustOldManifest(context_, L"https://h:443"));
  EXPECT_FALSE(AskToTrustOldManifest(context_, L"https://h:443"));
  const auto& questions = platform::UiScriptRecord().questions;
  ASSERT_EQ(questions.size(), 2u);
  // The recorded question begins with the caption, followed by the start of the question text.
  EXPECT_TRUE(questions[0].starts_with(L"Velantis Client Launcher: This Velantis Session"));
  EXPECT_TRUE(platform::UiScriptRecord().fault.empty());
}

TEST_F(TrustQuestionTest, NoWindowAndNoTerminalIsNo) {
  // With /dev/null as input, both display variables and the test script unset, and the back end
  // reset, neither a window nor a terminal is found, so the question falls back to the logged No.
  StdinFrom input(nullptr);
  qortest::ScopedEnv env;
  env.Unset("DISPLAY").Unset("WAYLAND_DISPLAY").Unset("QOR_TEST_UI");
  platform::ResetUiBackEnd();
  EXPECT_FALSE(AskToTrustOldManifest(context_, L"https://h:443"));
  EXPECT_EQ(log_.Take(), L"No answer could be obtained; taken as No.\n");
}

TEST_F(TrustQuestionTest, CommandLineModeAsksAtTheConsole) {
  context_.commandLineMode = true;
  platform::UseUiScript("answer yes\n");  // must not be asked
  const struct {
    const char* input;
    bool expected;
  } cases[] = {{"y\n", true},           {"YES\r\n", true}, {"Yes", true},   {"n\n", false},
               {"yes please\n", false}, {"", false},       {"\ny\n", false}};
  for (const auto& c : cases) {
    StdinFrom input(c.input);
    // Standard output, captured, is no terminal, and the tests have none: standard error.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_EQ(AskToTrustOldManifest(context_, L"https://site/x"), c.expected) << c.input;
    const std::string shown = testing::internal::GetCapturedStderr();
    // Nothing of the question may appear on standard output.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(shown,
              "This Velantis Session has an old manifest format that is not secure.\n\nIf you "
              "trust the site https://site/x, then you can continue to launch using it otherwise "
              "press No to abort the launch. [y/N] ");
  }
  // The script's answer is still unused, so command-line mode never reached the window question.
  EXPECT_TRUE(platform::UiScriptRecord().questions.empty());
}

}  // namespace
