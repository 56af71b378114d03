// The scripted back end: plays user actions from a list of steps in virtual time and records
// what was shown; a step it cannot play fails the retrieval, so tests fail instead of hanging.
#include "platform/ui_script.h"

#include <algorithm>
#include <deque>
#include <fstream>
#include <optional>
#include <sstream>

#include "platform/linux/ui_back_end.h"
#include "platform/text.h"

namespace platform {
namespace {

// One record for the process. It is reset each time a script back end is made and read through
// UiScriptRecord.
ScriptRecord& Record() {
  static ScriptRecord record;
  return record;
}

// due is the virtual time in milliseconds of the next firing, and period is added to it after each
// firing.
struct Timer {
  Control* control;
  int id;
  unsigned period;
  unsigned long long due;
};

class ScriptBackEnd : public UiBackEnd {
 public:
  // Steps are split on newlines. A trailing CR is removed and empty lines are skipped, so CRLF
  // scripts read the same as LF ones.
  explicit ScriptBackEnd(std::string_view steps) {
    std::istringstream lines{std::string(steps)};
    std::string line;
    while (std::getline(lines, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (!line.empty()) steps_.push_back(DecodeUtf8(line));
    }
  }

  void Created(Dialog& dialog) override { live_ = &dialog; }
  // Each Show adds a snapshot taken at that moment.
  void Shown(Dialog& dialog) override { Record().shown.push_back(View(dialog)); }
  void Destroyed(Dialog& dialog) override {
    // Timers owned by the dialog's custom controls are dropped, so Advance never delivers to a
    // control of a destroyed dialog.
    std::erase_if(timers_, [&](const Timer& t) { return OwnedBy(t.control, dialog); });
    if (live_ == &dialog) live_ = nullptr;
  }
  void StartTimer(Control& control, int id, unsigned ms) override {
    StopTimer(control, id);
    // The first firing is at now_ + ms in virtual time.
    timers_.push_back({&control, id, ms, now_ + ms});
  }
  void StopTimer(Control& control, int id) override {
    std::erase_if(timers_, [&](const Timer& t) { return t.control == &control && t.id == id; });
  }
  void CursorPosition(const Control&, int& x, int& y) override {
    x = cursorX_;
    y = cursorY_;
  }

  // Plays one step per turn until quit is set. The fault check after each turn ends the loop once
  // a step, a message or a question has failed. A "fail" step returns Failed without setting a
  // fault.
  LoopEnd Run(const bool& quit) override {
    while (!quit) {
      if (Record().fault.empty()) {
        std::wstring step;
        if (!Next(step)) {
          Fail(L"no step left");
        } else if (step == L"fail") {
          return LoopEnd::Failed;
        } else {
          Play(step);
          // Records the live dialog after every step it played, if a dialog is still live.
          if (live_ != nullptr) Record().afterStep.push_back(View(*live_));
        }
      }
      if (!Record().fault.empty()) return LoopEnd::Failed;
    }
    return LoopEnd::Quit;
  }

  void ShowMessage(Dialog* owner, std::wstring_view text, std::wstring_view caption,
                   MessageIcon icon) override {
    ScriptedMessage message;
    message.owned = owner != nullptr;
    if (owner != nullptr) message.ownerCaption = std::wstring(owner->Template().caption);
    message.text = std::wstring(text);
    message.caption = std::wstring(caption);
    message.icon = icon;
    Record().messages.push_back(message);
    std::wstring step;
    // The next step must be exactly "message ok". That step is used up either way, and any other
    // step, or none, sets the fault.
    if (!Next(step) || step != L"message ok") Fail(L"unexpected message box: " + message.text);
  }

  Answer AskYesNo(std::wstring_view caption, std::wstring_view text) override {
    Record().questions.push_back(std::wstring(caption) + L": " + std::wstring(text));
    std::wstring step;
    // The step is used up either way. When the steps have run out, step stays empty and ends at
    // the fault.
    if (Next(step) && step == L"answer yes") return Answer::Yes;
    if (step == L"answer no") return Answer::No;
    Fail(L"unexpected question");
    return Answer::None;
  }

 private:
  static bool OwnedBy(const Control* control, Dialog& dialog) {
    for (const ControlState& state : dialog.Controls()) {
      if (state.custom.get() == control) return true;
    }
    return false;
  }

  static ScriptedView View(Dialog& dialog) {
    ScriptedView view;
    view.templateId = dialog.Template().id;
    view.focus = dialog.Focus();
    view.hasSmallIcon = dialog.SmallIcon() != nullptr;
    for (const ControlState& state : dialog.Controls()) {
      view.controls.push_back(
          {state.spec->id, state.text, state.enabled, state.visible, state.checked});
      // Only control 529's custom pixels are captured, painted now if they were invalid.
      if (state.spec->id == 529 && state.custom) view.header = state.custom->Pixels();
    }
    return view;
  }

  bool Next(std::wstring& step) {
    if (steps_.empty()) return false;
    step = steps_.front();
    steps_.pop_front();
    return true;
  }

  // Keeps only the first fault, so the record names what went wrong first.
  void Fail(const std::wstring& why) {
    if (Record().fault.empty()) Record().fault = why;
  }

  // The control `id` of the live dialog when the user could reach it; else the fault is set.
  ControlState* Reachable(int id) {
    ControlState* control = live_ != nullptr ? live_->Find(id) : nullptr;
    if (control == nullptr || !control->enabled || !control->visible) {
      Fail(L"control " + std::to_wstring(id) + L" cannot be reached");
      return nullptr;
    }
    return control;
  }

  void Command(int id) {
    DialogEvent command;
    command.kind = DialogEvent::Command;
    command.id = id;
    live_->Deliver(command);
  }

  // Focus, then the new check state, then the command, so the procedure already sees the toggled
  // state when it handles the command.
  void Click(ControlState& control) {
    const int id = control.spec->id;
    live_->FocusItem(id);
    if (control.spec->kind == ControlKind::CheckBox) live_->CheckButton(id, !control.checked);
    if (control.spec->kind == ControlKind::RadioButton) CheckInGroup(id);
    Command(id);
  }

  // An automatic radio button: checked, the others of its group run unchecked.
  void CheckInGroup(int id) {
    // Same group walk as HostToggled, but by id and through CheckButton, so the back end hears of
    // each change.
    auto& controls = live_->Controls();
    size_t start = 0;
    size_t at = 0;
    for (size_t i = 0; i < controls.size(); ++i) {
      if ((controls[i].spec->style & kStyleGroup) != 0) start = i;
      if (controls[i].spec->id == id) {
        at = i;
        break;
      }
    }
    for (size_t i = start; i < controls.size(); ++i) {
      if (i > at && (controls[i].spec->style & kStyleGroup) != 0) break;
      if (controls[i].spec->kind == ControlKind::RadioButton) {
        live_->CheckButton(controls[i].spec->id, i == at);
      }
    }
  }

  // Moves to the next visible, enabled tab stop after the focus and wraps around. With [A, B, C]
  // and B focused, it tries C, then A, then B. If no control has the focus id, the search starts
  // after the first control.
  void Tab() {
    auto& controls = live_->Controls();
    size_t from = 0;
    for (size_t i = 0; i < controls.size(); ++i) {
      if (controls[i].spec->id == live_->Focus()) from = i;
    }
    for (size_t n = 1; n <= controls.size(); ++n) {
      const ControlState& c = controls[(from + n) % controls.size()];
      if ((c.spec->style & kStyleTabStop) != 0 && c.visible && c.enabled) {
        live_->FocusItem(c.spec->id);
        return;
      }
    }
  }

  // Presses the focused push button; otherwise the first control with kStyleDefault gets its
  // command. With neither, nothing happens.
  void Enter() {
    const ControlState* focused = live_->Find(live_->Focus());
    if (focused != nullptr && focused->spec->kind == ControlKind::PushButton) {
      Command(focused->spec->id);
      return;
    }
    for (const ControlState& c : live_->Controls()) {
      if ((c.spec->style & kStyleDefault) != 0) {
        Command(c.spec->id);
        return;
      }
    }
  }

  // The cursor moves to (x, y) over control 529, which gets `kind` when there is one.
  void Mouse(std::optional<ControlEvent::Kind> kind, int x, int y) {
    cursorX_ = x;
    cursorY_ = y;
    if (!kind) return;
    ControlState* header = Reachable(529);
    if (header == nullptr || !header->custom) return;
    ControlEvent event;
    event.kind = *kind;
    event.x = static_cast<uint16_t>(x);
    event.y = static_cast<uint16_t>(y);
    header->custom->Deliver(event);
  }

  // Advances virtual time by `ms`, firing due timers in order.
  void Advance(unsigned long long ms) {
    const unsigned long long end = now_ + ms;
    for (;;) {
      auto due = std::min_element(timers_.begin(), timers_.end(),
                                  [](const Timer& a, const Timer& b) { return a.due < b.due; });
      // Stops when no timer is due by end. Timers due at the same moment fire in vector order,
      // since min_element returns the first smallest.
      if (due == timers_.end() || due->due > end) break;
      now_ = due->due;
      // Rescheduled and copied out before delivery, because the procedure may start or stop timers
      // and so move or erase this entry. A period of 0 still moves on by 1 ms, so the loop ends.
      // For example, "time 100" with a 30 ms timer started at 0 fires at 30, 60 and 90 and leaves
      // it due at 120.
      due->due += std::max(1u, due->period);
      Control* control = due->control;
      ControlEvent event;
      event.kind = ControlEvent::Timer;
      event.timerId = due->id;
      control->Deliver(event);
    }
    // now_ reaches end even when no timer fired.
    now_ = end;
  }

  void Play(const std::wstring& step) {
    std::wistringstream words(step);
    std::wstring verb;
    words >> verb;
    // The verb is read first so that the fault message can quote the whole step.
    if (live_ == nullptr) {
      Fail(L"no window for step: " + step);
      return;
    }
    if (verb == L"type") {
      int id = 0;
      words >> id;
      std::wstring text;
      std::getline(words, text);
      // getline keeps the space after the id, and only one space is removed, so "type 7  x" types
      // " x". The text is appended to what the control already holds.
      if (!text.empty() && text.front() == L' ') text.erase(0, 1);
      ControlState* control = Reachable(id);
      if (control == nullptr) return;
      live_->FocusItem(id);
      live_->SetItemText(id, control->text + text);
    } else if (verb == L"click") {
      int id = 0;
      words >> id;
      if (ControlState* control = Reachable(id)) Click(*control);
    } else if (verb == L"key") {
      std::wstring key;
      words >> key;
      if (key == L"Tab") {
        Tab();
      } else if (key == L"Enter") {
        Enter();
      } else if (key == L"Escape") {
        Command(2);
      } else {
        Fail(L"unknown key: " + key);
      }
    } else if (verb == L"close") {
      live_->Close();
    } else if (verb == L"time") {
      unsigned long long ms = 0;
      // A missing number reads as 0, which fires only the timers already due.
      words >> ms;
      Advance(ms);
    } else if (verb == L"cursor" || verb == L"move" || verb == L"down" || verb == L"up") {
      int x = 0;
      int y = 0;
      words >> x >> y;
      std::optional<ControlEvent::Kind> kind;
      if (verb == L"move") kind = ControlEvent::MouseMove;
      if (verb == L"down") kind = ControlEvent::ButtonDown;
      if (verb == L"up") kind = ControlEvent::ButtonUp;
      Mouse(kind, x, y);
    } else {
      Fail(L"unexpected step: " + step);
    }
  }

  std::deque<std::wstring> steps_;
  Dialog* live_ = nullptr;
  std::vector<Timer> timers_;
  unsigned long long now_ = 0;
  int cursorX_ = -1;
  int cursorY_ = -1;
};

}  // namespace

// The first control with the id wins, and null is returned when none has it.
const ScriptedControl* ScriptedView::Find(int id) const {
  for (const ScriptedControl& control : controls) {
    if (control.id == id) return &control;
  }
  return nullptr;
}

std::unique_ptr<UiBackEnd> MakeScriptUiBackEnd(const std::string& scriptPath) {
  // A file that cannot be read gives no steps, so the first Run fails with "no step left".
  std::ifstream file(scriptPath);
  std::ostringstream text;
  text << file.rdbuf();
  Record() = ScriptRecord();
  return std::make_unique<ScriptBackEnd>(text.str());
}

void UseUiScript(std::string_view steps) {
  Record() = ScriptRecord();
  // Installs the back end directly, without the hook or environment choice, and resets the record
  // first.
  UseUiScriptBackEnd(std::make_unique<ScriptBackEnd>(steps));
}

const ScriptRecord& UiScriptRecord() { return Record(); }

}  // namespace platform
