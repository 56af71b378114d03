// The logo header on test templates: the banner at any width, the button's looks, and the
// mouse and timer sequence in virtual time.
#include "ui/logo_header.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/ui_script.h"

namespace {

// A header of `width` dialog units over a Cancel button; `customStyle` 1 hides the button.
struct TestTemplate {
  TestTemplate(int width, unsigned customStyle) {
    controls[0] = {529, platform::ControlKind::Custom, L"",         0, 0, width, 30,
                   0,   L"TarnwellLogoHeader",         customStyle, 0};
    controls[1] = {2,  platform::ControlKind::PushButton, L"Cancel", 10, 40, 50,
                   14, platform::kStyleTabStop,           L"",       0,  0};
    dialog = {9001, width, 60, L"Header", controls};
  }
  platform::ControlSpec controls[2];
  platform::DialogTemplate dialog;
};

std::vector<int> g_commands;
int g_stateAtCommand9 = -1;

bool TestProc(platform::Dialog& dialog, const platform::DialogEvent& event) {
  if (event.kind == platform::DialogEvent::Command) {
    g_commands.push_back(event.id);
    if (event.id == 9) {
      g_stateAtCommand9 = dialog.Find(529)->custom->State<LogoHeaderState>()->buttonState;
    }
    if (event.id == 2) dialog.Destroy();
  }
  if (event.kind == platform::DialogEvent::Destroy) dialog.PostQuit(0);
  return false;
}

class LogoHeaderTest : public ::testing::Test {
 protected:
  LogoHeaderTest() {
    RegisterLogoHeaderClass();
    g_commands.clear();
    g_stateAtCommand9 = -1;
  }
  ~LogoHeaderTest() override {
    platform::SetImageMissing(112, false);
    platform::ResetUiBackEnd();
  }

  // Shows the test dialog and plays `steps`; false when retrieval failed.
  bool Play(const TestTemplate& t, const char* steps) {
    platform::UseUiScript(steps);
    platform::Dialog* dialog = platform::CreateDialog(t.dialog, TestProc, 0);
    if (dialog == nullptr) return false;
    dialog->Show();
    int code = 0;
    return platform::RunUntilQuit(code) == platform::LoopEnd::Quit;
  }
  const platform::PixelBuffer& Shown() { return platform::UiScriptRecord().shown.at(0).header; }

  const platform::PixelBuffer& banner_ = *platform::FindImage(112);
  const platform::PixelBuffer& strip_ = *platform::FindImage(113);
};

TEST_F(LogoHeaderTest, BannerFillsTheHeaderAndItsLastColumnRepeats) {
  for (const int units : {310, 867}) {  // 465 and 1301 pixels wide
    ASSERT_TRUE(Play(TestTemplate(units, 1), "click 2\n"));
    const platform::PixelBuffer& header = Shown();
    ASSERT_EQ(header.Height(), 49);
    EXPECT_EQ(header.Width(), platform::DialogUnitsToPixelsX(units));
    bool same = true;
    for (int y = 0; y < 48; ++y) {
      for (int x = 0; x < header.Width(); ++x) {
        const uint32_t expected = banner_.At(x < 1024 ? x : 1023, y);
        same = same && header.At(x, y) == expected;
      }
    }
    EXPECT_TRUE(same) << units;
    for (int x = 0; x < header.Width(); ++x) {
      EXPECT_EQ(header.At(x, 48), 0u) << "row 48 stays unpainted at " << x;
    }
  }
  // The banner's own last column is plain, so a repetition only shows beyond 1024 pixels.
  EXPECT_NE(banner_.At(1022, 0), banner_.At(0, 0));
}

TEST_F(LogoHeaderTest, ButtonShowsItsStateOverTheBanner) {
  ASSERT_TRUE(Play(TestTemplate(310, 0), "click 2\n"));
  const platform::PixelBuffer& header = Shown();
  const int left = header.Width() - 30;
  bool sawMagentaThrough = false;
  for (int y = 0; y < 20; ++y) {
    for (int x = 0; x < 20; ++x) {
      const uint32_t source = strip_.At(x, y);
      const bool transparent = (source & 0xFFFFFFu) == 0xFF00FFu;
      sawMagentaThrough = sawMagentaThrough || transparent;
      EXPECT_EQ(header.At(left + x, 10 + y), transparent ? banner_.At(left + x, 10 + y) : source)
          << x << "," << y;
    }
  }
  EXPECT_TRUE(sawMagentaThrough);
}

TEST_F(LogoHeaderTest, MissingBannerLeavesTheHeaderTransparent) {
  platform::SetImageMissing(112, true);
  ASSERT_TRUE(Play(TestTemplate(310, 1), "click 2\n"));
  const platform::PixelBuffer& header = Shown();
  for (int y = 0; y < header.Height(); y += 7) {
    for (int x = 0; x < header.Width(); x += 13) EXPECT_EQ(header.At(x, y), 0u);
  }
}

TEST_F(LogoHeaderTest, MouseAndTimerDriveTheButtonState) {
  // The button of a 465-pixel header: x 435..454, y 10..29.
  const char* steps =
      "move 435 10\n"  // 0 hover, timer started
      "time 250\n"     // 1 still inside
      "cursor 5 5\n"   // 2 leaves without a move
      "time 249\n"     // 3 not due yet
      "time 1\n"       // 4 the timer sees it outside
      "move 454 29\n"  // 5 hover again
      "move 455 29\n"  // 6 right edge is outside
      "move 454 30\n"  // 7 bottom edge is outside
      "move 444 20\n"  // 8 hover
      "down 444 20\n"  // 9 pressed, command 9 at once
      "up 444 20\n"    // 10 back to hover
      "down 5 5\n"     // 11 outside: nothing
      "click 2\n";
  ASSERT_TRUE(Play(TestTemplate(310, 0), steps));
  const auto& views = platform::UiScriptRecord().afterStep;
  const int expected[] = {1, 1, 1, 1, 0, 1, 0, 0, 1, 2, 1, 1};
  ASSERT_GE(views.size(), std::size(expected));
  for (size_t i = 0; i < std::size(expected); ++i) {
    // The centre of the cross tells the three images apart.
    EXPECT_EQ(views[i].header.At(445, 20), strip_.At(10, 10 + 21 * expected[i])) << "step " << i;
  }
  EXPECT_EQ(g_commands, (std::vector<int>{9, 2}));
  EXPECT_EQ(g_stateAtCommand9, 2);
}

TEST_F(LogoHeaderTest, NoButtonBitIgnoresTheMouse) {
  ASSERT_TRUE(Play(TestTemplate(310, 1), "move 444 20\ndown 444 20\nup 444 20\nclick 2\n"));
  EXPECT_EQ(g_commands, (std::vector<int>{2}));
  for (const auto& view : platform::UiScriptRecord().afterStep) {
    EXPECT_EQ(view.header.At(445, 20), banner_.At(445, 20));
  }
}

}  // namespace
