// The dialog core without a toolkit: template sizes, control state reads and writes, missing
// ids, refused custom controls and pixel copies.
#include <gtest/gtest.h>

#include "platform/ui.h"
#include "platform/ui_script.h"

namespace {

using platform::ControlKind;
using platform::ControlSpec;

// Each case pairs a template id with the pixel sizes expected for the whole template and for its
// control 529; the inner loop checks that control only in the templates that hold it.
TEST(UiCoreTest, TemplatesConvertToTheirPixelSizes) {
  const struct {
    int id;
    int width, height, headerWidth, headerHeight;
  } cases[] = {{510, 464, 382, 465, 49}, {112, 464, 205, 464, 49}};
  for (const auto& c : cases) {
    const platform::DialogTemplate* t = platform::FindDialogTemplate(c.id);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(platform::DialogUnitsToPixelsX(t->width), c.width);
    EXPECT_EQ(platform::DialogUnitsToPixelsY(t->height), c.height);
    for (const ControlSpec& spec : t->controls) {
      if (spec.id != 529) continue;
      EXPECT_EQ(platform::DialogUnitsToPixelsX(spec.w), c.headerWidth);
      EXPECT_EQ(platform::DialogUnitsToPixelsY(spec.h), c.headerHeight);
    }
  }
  // An id with no template gives null.
  EXPECT_EQ(platform::FindDialogTemplate(111), nullptr);
}

// Asks for the default focus at Init, ignores everything else.
bool Quiet(platform::Dialog&, const platform::DialogEvent& event) {
  return event.kind == platform::DialogEvent::Init;
}

// Answers 0 to every control event; the test below expects a dialog holding a control of this
// class not to be created at all.
intptr_t Refuses(platform::Control&, const platform::ControlEvent&) { return 0; }

class UiCoreDialogTest : public ::testing::Test {
 protected:
  // Each test runs on the script back end with an empty script, and the destructor resets the back
  // end so nothing carries into the next test.
  UiCoreDialogTest() { platform::UseUiScript(""); }
  ~UiCoreDialogTest() override { platform::ResetUiBackEnd(); }
  // Edit 10 is the only tab stop, so it takes the default focus; radio 11 carries the group style
  // and 12 follows it in the same range.
  const ControlSpec controls_[3] = {
      {10, ControlKind::Edit, L"abcdef", 0, 0, 10, 10, platform::kStyleTabStop, L"", 0, 0},
      {11, ControlKind::RadioButton, L"a", 0, 0, 10, 10, platform::kStyleGroup, L"", 0, 0},
      {12, ControlKind::RadioButton, L"b", 0, 0, 10, 10, 0, L"", 0, 0}};
  // Declared after controls_ so the array is built before the template refers to it.
  const platform::DialogTemplate template_{9100, 50, 50, L"t", controls_};
};

TEST_F(UiCoreDialogTest, StateReadsAndMissingIds) {
  platform::Dialog* dialog = platform::CreateDialog(template_, Quiet, 0);
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->Focus(), 10);  // Init asked for the default: the first tab stop
  std::wstring text = L"unchanged";
  // The size counts a terminator: 4 yields the first three characters "abc", and 1 leaves room for
  // none, so the text comes back empty.
  EXPECT_TRUE(dialog->GetItemText(10, 4, text));
  EXPECT_EQ(text, L"abc");
  EXPECT_TRUE(dialog->GetItemText(10, 1, text));
  EXPECT_EQ(text, L"");
  text = L"unchanged";
  EXPECT_FALSE(dialog->GetItemText(99, 10, text));
  EXPECT_EQ(text, L"unchanged");
  EXPECT_FALSE(dialog->SetItemText(99, L"x"));
  EXPECT_FALSE(dialog->EnableItem(99, false));
  EXPECT_FALSE(dialog->ShowItem(99, false));
  EXPECT_FALSE(dialog->CheckButton(99, true));
  EXPECT_FALSE(dialog->FocusItem(99));
  // 99 names no control in the range 11 to 12, so the call fails and the focus stays on 10.
  EXPECT_FALSE(dialog->CheckRadioButton(11, 12, 99));
  EXPECT_EQ(dialog->Focus(), 10);
  EXPECT_TRUE(dialog->CheckRadioButton(11, 12, 12));
  EXPECT_TRUE(dialog->IsButtonChecked(12));
  // Checking one button of the range unchecks the other, as the reads of both after this call
  // show.
  EXPECT_TRUE(dialog->CheckRadioButton(11, 12, 11));
  EXPECT_TRUE(dialog->IsButtonChecked(11));
  EXPECT_FALSE(dialog->IsButtonChecked(12));
  dialog->Destroy();
}

TEST_F(UiCoreDialogTest, RefusedCustomControlMeansNoDialog) {
  ASSERT_TRUE(platform::RegisterControlClass(L"CoreTestRefuses", Refuses));
  EXPECT_FALSE(platform::RegisterControlClass(L"CoreTestRefuses", Refuses));
  const ControlSpec refusing[] = {
      {5, ControlKind::Custom, L"", 0, 0, 10, 10, 0, L"CoreTestRefuses", 0, 0}};
  const platform::DialogTemplate t{9101, 50, 50, L"t", refusing};
  EXPECT_EQ(platform::CreateDialog(t, Quiet, 0), nullptr);
  const ControlSpec unknown[] = {
      {5, ControlKind::Custom, L"", 0, 0, 10, 10, 0, L"NoSuchClass", 0, 0}};
  const platform::DialogTemplate u{9102, 50, 50, L"t", unknown};
  EXPECT_EQ(platform::CreateDialog(u, Quiet, 0), nullptr);
}

TEST(PixelBufferTest, CopiesClipAndSkipTheKey) {
  platform::PixelBuffer source(2, 2);
  source.Set(0, 0, 0xFF112233u);
  source.Set(1, 0, 0xFFFF00FFu);  // the key colour
  source.Set(0, 1, 0xFF445566u);
  source.Set(1, 1, 0xFF778899u);
  platform::PixelBuffer plain(3, 3);
  EXPECT_EQ(plain.At(0, 0), 0u);  // new buffers are transparent
  // The 5x5 request is clipped to the 2x2 source and the 3x3 target, so only (1,1) to (2,2)
  // change, and a plain copy keeps the key colour at (2,1).
  plain.Blit(1, 1, 5, 5, source, 0, 0);
  EXPECT_EQ(plain.At(1, 1), 0xFF112233u);
  EXPECT_EQ(plain.At(2, 1), 0xFFFF00FFu);
  EXPECT_EQ(plain.At(2, 2), 0xFF778899u);
  EXPECT_EQ(plain.At(0, 0), 0u);
  plain.Blit(0, 0, 1, 1, source, 7, 7);  // a source outside leaves the target alone
  EXPECT_EQ(plain.At(0, 0), 0u);
  platform::PixelBuffer keyed(2, 2);
  keyed.Set(1, 0, 0xFF000001u);
  // The key is given without its alpha byte, yet the opaque key pixel at source (1,0) is not
  // copied and the target there keeps its earlier value.
  keyed.BlitKeyed(0, 0, 2, 2, source, 0, 0, 0xFF00FF);
  EXPECT_EQ(keyed.At(0, 0), 0xFF112233u);
  EXPECT_EQ(keyed.At(1, 0), 0xFF000001u);
  EXPECT_EQ(keyed.At(1, 1), 0xFF778899u);
}

}  // namespace
