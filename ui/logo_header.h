// The banner across the top of the credentials dialogs, a custom control with an optional
// close-style button that hovers, presses and sends command 9 to its dialog.
#pragma once

#include <cstdint>

#include "platform/ui.h"

// The button's look: 0 normal, 1 hover, 2 pressed.
using LogoButtonState = int;

struct LogoHeaderState {
  const platform::PixelBuffer* logo = nullptr;
  const platform::PixelBuffer* button = nullptr;
  int logoWidth = 0;
  int logoHeight = 0;
  int noButton = 0;
  platform::Rect buttonRect;
  LogoButtonState buttonState = 0;
  int hoverTimerId = 0;
};

// Registers the class "TarnwellLogoHeader"; a second registration fails harmlessly.
void RegisterLogoHeaderClass();

// The control's procedure: its state from CreateState to Destroy, painting, mouse and timer.
intptr_t LogoHeaderWndProc(platform::Control& control, const platform::ControlEvent& event);
