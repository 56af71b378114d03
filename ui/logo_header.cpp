// The logo header: the banner, widened by its last column, and the optional button.
#include "ui/logo_header.h"

#include <memory>
#include <new>

namespace {

// The timer that checks, while the button shows hover, whether the cursor has left without
// producing a mouse move.
constexpr int kHoverTimer = 200;
constexpr unsigned kHoverPeriodMs = 250;
// Strip pixels of this colour are skipped, so the banner shows through them.
constexpr uint32_t kMagenta = 0xFF00FF;

void Paint(platform::Control& control, LogoHeaderState& state, platform::PixelBuffer& target) {
  // The no-button style bit is read again on every paint.
  state.noButton = static_cast<int>(control.Style() & 1u);
  const platform::Rect client = control.ClientRect();
  if (state.logo != nullptr) {
    // The banner is copied at its own size, clipped to the client area. When the client is wider,
    // each further column x repeats the banner's last column: a 1301-pixel header over a
    // 1024-pixel banner repeats column 1023 for x from 1024 to 1300.
    target.Blit(client.left, client.top, client.right - client.left, client.bottom - client.top,
                *state.logo, 0, 0);
    if (client.right > state.logoWidth) {
      for (int x = state.logoWidth; x < client.right; ++x) {
        target.Blit(x, 0, 1, state.logoHeight, *state.logo, state.logoWidth - 1, 0);
      }
    }
  }
  if (state.noButton == 0 && state.button != nullptr) {
    // The strip holds the three 20x20 looks one above another at a 21-pixel pitch: state 0 at row
    // 0, 1 at row 21, 2 at row 42.
    target.BlitKeyed(state.buttonRect.left, state.buttonRect.top, 20, 20, *state.button, 0,
                     state.buttonState * 21, kMagenta);
  }
}

}  // namespace

void RegisterLogoHeaderClass() {
  platform::RegisterControlClass(L"TarnwellLogoHeader", LogoHeaderWndProc);
}

intptr_t LogoHeaderWndProc(platform::Control& control, const platform::ControlEvent& event) {
  using platform::ControlEvent;
  if (event.kind == ControlEvent::CreateState) {
    std::unique_ptr<LogoHeaderState> state(new (std::nothrow) LogoHeaderState());
    // A failed allocation makes CreateState return 0 instead of throwing.
    if (!state) return 0;
    control.SetState(std::move(state));
    return 1;
  }
  LogoHeaderState* state = control.State<LogoHeaderState>();
  // Events that arrive without a state, either before CreateState succeeded or after Destroy
  // cleared it, do nothing.
  if (state == nullptr) return 0;
  const platform::Rect client = control.ClientRect();
  switch (event.kind) {
    case ControlEvent::Create:
      state->logo = platform::FindImage(112);
      state->button = platform::FindImage(113);
      state->noButton = static_cast<int>(control.Style() & 1u);
      // A 20x20 square placed 10 pixels in from the right and top, with right and bottom excluded:
      // for a 465-pixel client it covers x 435 to 454 and y 10 to 29.
      state->buttonRect = {client.right - 30, client.top + 10, client.right - 10, client.top + 30};
      state->buttonState = 0;
      if (state->logo != nullptr) {
        state->logoWidth = state->logo->Width();
        state->logoHeight = state->logo->Height();
      }
      return 0;
    case ControlEvent::Paint:
      if (event.pixels != nullptr) Paint(control, *state, *event.pixels);
      return 0;
    case ControlEvent::MouseMove:
      if (state->noButton != 0) return 0;
      // Entering changes state 0 to 1 and starts the timer. Leaving by a move returns 1 to 0 but
      // leaves the timer running until a tick finds the cursor outside. Moves never change the
      // pressed state 2.
      if (state->buttonState == 0 && state->buttonRect.Contains(event.x, event.y)) {
        state->buttonState = 1;
        control.RepaintNow();
        control.StartTimer(kHoverTimer, kHoverPeriodMs);
        state->hoverTimerId = kHoverTimer;
      } else if (state->buttonState == 1 && !state->buttonRect.Contains(event.x, event.y)) {
        state->buttonState = 0;
        control.RepaintNow();
      }
      return 0;
    case ControlEvent::Timer: {
      int x = 0;
      int y = 0;
      control.CursorPosition(x, y);
      // A tick catches a leave that produced no move; a tick while the cursor is inside does
      // nothing.
      if (!state->buttonRect.Contains(x, y)) {
        state->buttonState = 0;
        control.Invalidate();
        control.StopTimer(state->hoverTimerId);
        state->hoverTimerId = 0;
      }
      return 0;
    }
    case ControlEvent::ButtonDown:
      if (state->noButton != 0) return 0;
      if (state->buttonRect.Contains(event.x, event.y)) {
        state->buttonState = 2;
        control.RepaintNow();
        // The pressed look is painted before command 9 is sent, so the parent sees state 2 while
        // it handles the command.
        control.SendCommandToParent(9);
      }
      return 0;
    case ControlEvent::ButtonUp:
      if (state->noButton != 0) return 0;
      // Release returns to hover only after a press, wherever the release happens.
      if (state->buttonState == 2) {
        state->buttonState = 1;
        control.RepaintNow();
      }
      return 0;
    case ControlEvent::Destroy:
      // A running hover timer is stopped before the state that holds its id is cleared.
      if (state->hoverTimerId != 0) control.StopTimer(state->hoverTimerId);
      control.ClearState();
      return 0;
    case ControlEvent::CreateState:
      return 0;
  }
  return 0;
}
