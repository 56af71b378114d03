// Which back end shows windows in this process: chosen once, at the first window.
#include <string>

#include "platform/console.h"
#include "platform/environment.h"
#include "platform/linux/ui_back_end.h"
#include "platform/test_hooks.h"
#include "platform/text.h"
#include "platform/ui_script.h"

namespace platform {
namespace {

// Set by SetUiReporter. While it is null, ReportUi drops every message.
UiReporter g_reporter = nullptr;

// The one decision for the process. made stays true even when no back end could be built, so a
// failed choice is not retried until ResetUiBackEnd.
struct Choice {
  bool made = false;
  UiBackEndKind kind = UiBackEndKind::None;
  std::unique_ptr<UiBackEnd> backEnd;
};

// A function-local static is built on first use, so the choice does not depend on the order in
// which globals start.
Choice& TheChoice() {
  static Choice choice;
  return choice;
}

// A variable that is set but empty counts as no display.
bool HasDisplay() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
    const auto value = GetEnv(name);
    if (value && !value->empty()) return true;
  }
  return false;
}

// GTK is tried first when a display is named. If it cannot be made, a terminal on standard input
// still gets the console back end; otherwise backEnd stays null.
void ChooseByEnvironment(Choice& choice) {
  if (HasDisplay()) {
    choice.backEnd = MakeGtkUiBackEnd();
    if (choice.backEnd) {
      choice.kind = UiBackEndKind::Gtk;
      return;
    }
  }
  if (IsTerminal(StandardStream::Input)) {
    choice.backEnd = MakeConsoleUiBackEnd();
    choice.kind = UiBackEndKind::Console;
  }
}

// The test hook forces one back end: gtk, console, none or script:<file>.
bool ChooseByHook(Choice& choice) {
  // Any hook value, even one that matches no name, counts as handled and skips the environment. A
  // value of "none" or an unknown value leaves no back end.
  const std::optional<std::wstring> hook = TestHook(L"UI");
  if (!hook) return false;
  if (*hook == L"gtk") {
    choice.backEnd = MakeGtkUiBackEnd();
    if (choice.backEnd) choice.kind = UiBackEndKind::Gtk;
  } else if (*hook == L"console") {
    choice.backEnd = MakeConsoleUiBackEnd();
    choice.kind = UiBackEndKind::Console;
  } else if (hook->starts_with(L"script:")) {
    // 7 is the length of "script:", so the rest of the value is the script path.
    choice.backEnd = MakeScriptUiBackEnd(EncodeUtf8(hook->substr(7)));
    choice.kind = UiBackEndKind::Script;
  }
  return true;
}

Choice& Chosen() {
  Choice& choice = TheChoice();
  if (!choice.made) {
    choice.made = true;
    if (!ChooseByHook(choice)) ChooseByEnvironment(choice);
    // Keeps kind None whenever no back end exists, since ChooseByHook sets Console or Script
    // before knowing whether anything was made.
    if (!choice.backEnd) choice.kind = UiBackEndKind::None;
  }
  return choice;
}

}  // namespace

UiBackEnd* ChosenUiBackEnd() { return Chosen().backEnd.get(); }

UiBackEndKind CurrentUiBackEnd() { return Chosen().kind; }

void SetUiReporter(UiReporter reporter) { g_reporter = reporter; }

void ReportUi(int level, std::wstring_view text) {
  if (g_reporter != nullptr) g_reporter(level, text);
}

// Drops the back end and clears made, so the next ChosenUiBackEnd call decides again from the hook
// and the environment.
void ResetUiBackEnd() {
  Choice& choice = TheChoice();
  choice.backEnd.reset();
  choice.made = false;
  choice.kind = UiBackEndKind::None;
}

// Marks the choice as made, so Chosen never replaces this back end with one from the hook or the
// environment.
void UseUiScriptBackEnd(std::unique_ptr<UiBackEnd> backEnd) {
  Choice& choice = TheChoice();
  choice.backEnd = std::move(backEnd);
  choice.made = true;
  choice.kind = UiBackEndKind::Script;
}

}  // namespace platform
