// The toolkit-free dialog core: control state, custom control classes, events to procedures.
#include <map>

#include "platform/linux/ui_back_end.h"
#include "platform/ui.h"

namespace platform {
namespace {

// Custom control classes by name. The transparent comparator std::less<> lets find look up the
// spec's class name without first building a std::wstring key.
std::map<std::wstring, ControlProc, std::less<>>& Classes() {
  static std::map<std::wstring, ControlProc, std::less<>> classes;
  return classes;
}

// Dialogs alive or destroyed inside a procedure; destroyed ones are freed when no procedure
// of theirs can still be running.
std::vector<std::unique_ptr<Dialog>>& Dialogs() {
  static std::vector<std::unique_ptr<Dialog>> dialogs;
  return dialogs;
}

// Set by PostQuit from any dialog. A back end's Run watches g_quit by reference, and RunUntilQuit
// clears both values after each loop.
bool g_quit = false;
int g_quitCode = 0;

// Frees the dialogs whose Destroy has run. It is called only from CreateDialog and after a loop
// has returned, when no procedure of theirs is on the stack.
void FreeDestroyed() {
  auto& dialogs = Dialogs();
  std::erase_if(dialogs, [](const std::unique_ptr<Dialog>& d) { return d->Destroyed(); });
}

// Both corners are converted, so the width comes from the converted right edge rather than from
// converting w on its own.
Rect ToPixels(const ControlSpec& spec) {
  return {DialogUnitsToPixelsX(spec.x), DialogUnitsToPixelsY(spec.y),
          DialogUnitsToPixelsX(spec.x + spec.w), DialogUnitsToPixelsY(spec.y + spec.h)};
}

}  // namespace

// Returns false for a name that is already registered, and the first procedure stays.
bool RegisterControlClass(std::wstring_view name, ControlProc proc) {
  return Classes().emplace(std::wstring(name), proc).second;
}

Control::Control(Dialog& parent, const ControlSpec& spec, ControlProc proc, int width, int height)
    : parent_(parent), spec_(spec), proc_(proc), width_(width), height_(height) {}

Control::~Control() = default;

void Control::Invalidate() {
  invalid_ = true;
  // Painted when the back end next draws it, not now.
  if (UiBackEnd* backEnd = ChosenUiBackEnd()) backEnd->Repaint(*this);
}

// Unlike Invalidate, this paints into the buffer at once through Pixels before asking the back end
// to show it.
void Control::RepaintNow() {
  invalid_ = true;
  Pixels();
  if (UiBackEnd* backEnd = ChosenUiBackEnd()) backEnd->Repaint(*this);
}

// Paints lazily: a fresh buffer of the control's size goes to the procedure in a Paint event only
// while invalid. invalid_ is cleared before the call, so a paint that invalidates again is
// repainted at the next request.
const PixelBuffer& Control::Pixels() {
  if (invalid_) {
    pixels_ = PixelBuffer(width_, height_);
    invalid_ = false;
    ControlEvent paint;
    paint.kind = ControlEvent::Paint;
    paint.pixels = &pixels_;
    proc_(*this, paint);
  }
  return pixels_;
}

void Control::StartTimer(int id, unsigned ms) {
  if (UiBackEnd* backEnd = ChosenUiBackEnd()) backEnd->StartTimer(*this, id, ms);
}

void Control::StopTimer(int id) {
  if (UiBackEnd* backEnd = ChosenUiBackEnd()) backEnd->StopTimer(*this, id);
}

// The result stays -1, -1 when there is no back end or the back end leaves the values alone.
void Control::CursorPosition(int& x, int& y) const {
  x = -1;
  y = -1;
  if (UiBackEnd* backEnd = ChosenUiBackEnd()) backEnd->CursorPosition(*this, x, y);
}

void Control::SendCommandToParent(int id) {
  DialogEvent command;
  command.kind = DialogEvent::Command;
  command.id = id;
  parent_.Deliver(command);
}

intptr_t Control::Deliver(const ControlEvent& event) { return proc_(*this, event); }

Dialog::Dialog(const DialogTemplate& dialogTemplate, DialogProc proc)
    : template_(dialogTemplate), proc_(proc) {}

Dialog::~Dialog() = default;

// A linear search in which the first control with the id wins. An absent id gives null.
ControlState* Dialog::Find(int id) {
  for (ControlState& control : controls_) {
    if (control.spec->id == id) return &control;
  }
  return nullptr;
}

// Shares the non-const search, and nothing is changed through the cast.
const ControlState* Dialog::Find(int id) const { return const_cast<Dialog*>(this)->Find(id); }

// Stops at the first custom control whose class is unknown or whose CreateState returns 0.
// CreateDialog then sends Destroy to the controls already added.
bool Dialog::Build(intptr_t param) {
  for (const ControlSpec& spec : template_.controls) {
    ControlState state;
    state.spec = &spec;
    state.pixels = ToPixels(spec);
    state.text = std::wstring(spec.text);
    if (spec.kind == ControlKind::Custom) {
      const auto found = Classes().find(spec.className);
      if (found == Classes().end()) return false;
      state.custom = std::make_unique<Control>(*this, spec, found->second,
                                               state.pixels.right - state.pixels.left,
                                               state.pixels.bottom - state.pixels.top);
      ControlEvent event;
      event.kind = ControlEvent::CreateState;
      if (state.custom->Deliver(event) == 0) return false;
      event.kind = ControlEvent::Create;
      state.custom->Deliver(event);
    }
    controls_.push_back(std::move(state));
  }
  // Set before Init, so from here on the item setters notify the back end's Changed.
  built_ = true;
  DialogEvent init;
  init.kind = DialogEvent::Init;
  init.param = param;
  // Focus falls to the first visible, enabled tab stop only when Init returns true and has not set
  // focus itself. A focus of 0 means none has been set.
  if (Deliver(init) && focus_ == 0) {
    for (const ControlState& control : controls_) {
      if ((control.spec->style & kStyleTabStop) != 0 && control.visible && control.enabled) {
        focus_ = control.spec->id;
        break;
      }
    }
  }
  return true;
}

bool Dialog::Deliver(const DialogEvent& event) {
  // Once destroyed, no event reaches the procedure, including Close and commands coming from a
  // back end.
  if (destroyed_) return false;
  return proc_(*this, event);
}

bool Dialog::SetItemText(int id, std::wstring_view text) {
  ControlState* control = Find(id);
  if (control == nullptr) return false;
  control->text = std::wstring(text);
  if (UiBackEnd* backEnd = ChosenUiBackEnd(); backEnd != nullptr && built_)
    backEnd->Changed(*this, id);
  return true;
}

bool Dialog::GetItemText(int id, size_t bufferChars, std::wstring& text) const {
  const ControlState* control = Find(id);
  if (control == nullptr) return false;
  // Works like a C buffer: one character is kept back for a terminator. A bufferChars of 5 returns
  // at most 4 characters, and 0 returns an empty string.
  text = bufferChars == 0 ? std::wstring() : control->text.substr(0, bufferChars - 1);
  return true;
}

bool Dialog::EnableItem(int id, bool enabled) {
  ControlState* control = Find(id);
  if (control == nullptr) return false;
  control->enabled = enabled;
  if (UiBackEnd* backEnd = ChosenUiBackEnd(); backEnd != nullptr && built_)
    backEnd->Changed(*this, id);
  return true;
}

bool Dialog::ShowItem(int id, bool visible) {
  ControlState* control = Find(id);
  if (control == nullptr) return false;
  control->visible = visible;
  if (UiBackEnd* backEnd = ChosenUiBackEnd(); backEnd != nullptr && built_)
    backEnd->Changed(*this, id);
  return true;
}

bool Dialog::CheckButton(int id, bool checked) {
  ControlState* control = Find(id);
  if (control == nullptr) return false;
  control->checked = checked;
  if (UiBackEnd* backEnd = ChosenUiBackEnd(); backEnd != nullptr && built_)
    backEnd->Changed(*this, id);
  return true;
}

bool Dialog::IsButtonChecked(int id) const {
  const ControlState* control = Find(id);
  return control != nullptr && control->checked;
}

// Only radio buttons with ids in [first, last] change. The id must exist but need not lie in that
// range; if it does not, every radio button in the range is unchecked.
bool Dialog::CheckRadioButton(int first, int last, int id) {
  if (Find(id) == nullptr) return false;
  for (ControlState& control : controls_) {
    const int controlId = control.spec->id;
    if (control.spec->kind == ControlKind::RadioButton && controlId >= first && controlId <= last) {
      CheckButton(controlId, controlId == id);
    }
  }
  return true;
}

// Focus is only recorded. Visibility and enabled state are not checked.
bool Dialog::FocusItem(int id) {
  if (Find(id) == nullptr) return false;
  focus_ = id;
  if (UiBackEnd* backEnd = ChosenUiBackEnd(); backEnd != nullptr && built_)
    backEnd->Changed(*this, id);
  return true;
}

void Dialog::Show() {
  if (UiBackEnd* backEnd = ChosenUiBackEnd()) backEnd->Shown(*this);
}

void Dialog::Close() {
  DialogEvent close;
  close.kind = DialogEvent::Close;
  Deliver(close);
}

// The procedure gets Destroy first, while delivery is still allowed. Then destroyed_ blocks
// further events, custom controls get their Destroy, and the back end drops its window. The object
// itself stays in Dialogs until FreeDestroyed runs.
void Dialog::Destroy() {
  if (destroyed_) return;
  DialogEvent destroy;
  destroy.kind = DialogEvent::Destroy;
  Deliver(destroy);
  destroyed_ = true;
  for (ControlState& control : controls_) {
    if (control.custom) {
      ControlEvent event;
      event.kind = ControlEvent::Destroy;
      control.custom->Deliver(event);
    }
  }
  if (UiBackEnd* backEnd = ChosenUiBackEnd()) backEnd->Destroyed(*this);
}

// Ends the current loop for every dialog, not just this one. RunUntilQuit hands back the code.
void Dialog::PostQuit(int code) {
  g_quit = true;
  g_quitCode = code;
}

void Dialog::ShowMessage(std::wstring_view text, std::wstring_view caption, MessageIcon icon) {
  if (UiBackEnd* backEnd = ChosenUiBackEnd()) backEnd->ShowMessage(this, text, caption, icon);
}

// Returns null when there is no back end or Build fails. The pointer stays valid until the dialog
// is destroyed and a later CreateDialog or RunUntilQuit frees it.
Dialog* CreateDialog(const DialogTemplate& dialogTemplate, DialogProc proc, intptr_t param) {
  FreeDestroyed();
  UiBackEnd* backEnd = ChosenUiBackEnd();
  if (backEnd == nullptr) return nullptr;
  auto dialog = std::make_unique<Dialog>(dialogTemplate, proc);
  if (!dialog->Build(param)) {
    // Controls made so far still get their Destroy, so that their state is freed.
    for (ControlState& control : dialog->Controls()) {
      if (control.custom) {
        ControlEvent event;
        event.kind = ControlEvent::Destroy;
        control.custom->Deliver(event);
      }
    }
    return nullptr;
  }
  // Called only after Build and Init, so the back end sees the controls in the state Init left
  // them.
  backEnd->Created(*dialog);
  Dialogs().push_back(std::move(dialog));
  return Dialogs().back().get();
}

LoopEnd RunUntilQuit(int& code) {
  UiBackEnd* backEnd = ChosenUiBackEnd();
  if (backEnd == nullptr) return LoopEnd::Failed;
  // A quit posted before the loop, for example during Init, ends at once without running the back
  // end.
  const LoopEnd end = g_quit ? LoopEnd::Quit : backEnd->Run(g_quit);
  code = g_quitCode;
  g_quit = false;
  g_quitCode = 0;
  FreeDestroyed();
  return end;
}

void ShowOwnerlessMessage(std::wstring_view text, std::wstring_view caption, MessageIcon icon) {
  if (UiBackEnd* backEnd = ChosenUiBackEnd()) backEnd->ShowMessage(nullptr, text, caption, icon);
}

}  // namespace platform
