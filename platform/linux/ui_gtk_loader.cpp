// The GTK back end: loads the window module from its place relative to the program's own folder
// (never through a search) and mirrors the dialog core into its windows.
#include <dlfcn.h>

#include <map>
#include <string>
#include <utility>

#include "platform/linux/gtk/gtk_module_interface.h"
#include "platform/linux/ui_back_end.h"
#include "platform/load_guard.h"
#include "platform/loaded_modules.h"
#include "platform/process.h"
#include "platform/resolved_path.h"
#include "platform/test_hooks.h"
#include "platform/text.h"

#if !defined(QOR_WINDOW_MODULE_DIR)
#error "QOR_WINDOW_MODULE_DIR names the window module's folder relative to the program's"
#endif

namespace platform {
namespace {

// The module hands back the cookies it was given in Created: a Dialog pointer for each window and
// a Control pointer for each custom control.
Dialog* AsDialog(void* cookie) { return static_cast<Dialog*>(cookie); }
Control* AsControl(void* cookie) { return static_cast<Control*>(cookie); }

void HostCommand(void* dialog, int id) {
  DialogEvent command;
  command.kind = DialogEvent::Command;
  command.id = id;
  AsDialog(dialog)->Deliver(command);
}

void HostClose(void* dialog) { AsDialog(dialog)->Close(); }

// Only the core's text is updated, not through SetItemText, so no Changed goes back to the window
// that made the edit.
void HostEdited(void* dialog, int id, const char* text) {
  if (ControlState* control = AsDialog(dialog)->Find(id)) control->text = DecodeUtf8(text);
}

// The checked state is written directly for the same reason, so the window is not told about its
// own toggle.
void HostToggled(void* dialog, int id, int checked) {
  Dialog& d = *AsDialog(dialog);
  ControlState* control = d.Find(id);
  if (control == nullptr) return;
  if (control->spec->kind != ControlKind::RadioButton) {
    control->checked = checked != 0;
    return;
  }
  // An automatic radio button: the others of its group run go off.
  auto& controls = d.Controls();
  // The first loop ends with start at the last kStyleGroup control at or before the toggled one.
  // With [A group, B, C group, D] and D toggled, start is 2, so the second loop unchecks C, checks
  // D and stops before the next group start.
  size_t start = 0;
  size_t at = 0;
  for (size_t i = 0; i < controls.size(); ++i) {
    if ((controls[i].spec->style & kStyleGroup) != 0) start = i;
    if (&controls[i] == control) {
      at = i;
      break;
    }
  }
  for (size_t i = start; i < controls.size(); ++i) {
    if (i > at && (controls[i].spec->style & kStyleGroup) != 0) break;
    if (controls[i].spec->kind == ControlKind::RadioButton) controls[i].checked = i == at;
  }
}

// Asking for pixels first repaints an invalidated control, so the module gets a current buffer.
// The data pointer can change at the next repaint.
const uint32_t* HostPixels(void* control, int* width, int* height) {
  const PixelBuffer& pixels = AsControl(control)->Pixels();
  *width = pixels.Width();
  *height = pixels.Height();
  return pixels.Data();
}

// Any kind other than down or up counts as a move. Coordinates are narrowed to 16 bits, so an x of
// -1 arrives as 65535.
void HostMouse(void* control, int kind, int x, int y) {
  ControlEvent event;
  event.kind = kind == kQorGtkDown ? ControlEvent::ButtonDown
               : kind == kQorGtkUp ? ControlEvent::ButtonUp
                                   : ControlEvent::MouseMove;
  event.x = static_cast<uint16_t>(x);
  event.y = static_cast<uint16_t>(y);
  AsControl(control)->Deliver(event);
}

void HostTimer(void* control, int id) {
  ControlEvent event;
  event.kind = ControlEvent::Timer;
  event.timerId = id;
  AsControl(control)->Deliver(event);
}

void HostLog(int level, const char* text) { ReportUi(level, DecodeUtf8(text)); }

// Positional aggregate initialization, so the order must match the fields of QorGtkHost.
const QorGtkHost kHost = {HostCommand, HostClose, HostEdited, HostToggled,
                          HostPixels,  HostMouse, HostTimer,  HostLog};

// Any icon other than Error and Warning maps to 2.
int IconOf(MessageIcon icon) {
  return icon == MessageIcon::Error ? 0 : icon == MessageIcon::Warning ? 1 : 2;
}

// The module check's look at what loading or running the toolkit brought into the process.
void AfterModuleLoad(const std::wstring& module) {
  if (const auto afterLoad = GetModuleLoadGuard().afterLoad) afterLoad(module);
}

class GtkBackEnd : public UiBackEnd {
 public:
  GtkBackEnd(const QorGtkModule& module, std::wstring path)
      : module_(module), path_(std::move(path)) {}

  // texts is reserved to the control count, so push_back never reallocates and the c_str pointers
  // stored in controls stay valid until create returns.
  void Created(Dialog& dialog) override {
    std::vector<std::string> texts;
    std::vector<QorGtkControl> controls;
    texts.reserve(dialog.Controls().size());
    for (const ControlState& state : dialog.Controls()) {
      const ControlSpec& spec = *state.spec;
      texts.push_back(EncodeUtf8(state.text));
      QorGtkControl c{};
      c.id = spec.id;
      c.kind = static_cast<int>(spec.kind);
      c.text = texts.back().c_str();
      c.x = state.pixels.left;
      c.y = state.pixels.top;
      c.width = state.pixels.right - state.pixels.left;
      c.height = state.pixels.bottom - state.pixels.top;
      c.tabStop = (spec.style & kStyleTabStop) != 0;
      c.group = (spec.style & kStyleGroup) != 0;
      c.isDefault = (spec.style & kStyleDefault) != 0;
      c.password = (spec.style & kStylePassword) != 0;
      c.labelId = spec.labelId;
      c.enabled = state.enabled;
      c.visible = state.visible;
      c.checked = state.checked;
      // Null for controls that are not custom, so only custom controls call back for pixels, mouse
      // and timers.
      c.cookie = state.custom.get();
      controls.push_back(c);
    }
    const std::string caption = EncodeUtf8(dialog.Template().caption);
    const int id = dialog.Template().id;
    QorGtkDialog d{};
    d.caption = caption.c_str();
    // The snapshot name is chosen from the template id, and every other id gets "dialog".
    d.snapshotKind = id == 112 ? "proxy" : id == 510 ? "server" : "dialog";
    d.width = dialog.Width();
    d.height = dialog.Height();
    d.controls = controls.data();
    d.controlCount = static_cast<int>(controls.size());
    d.focusId = dialog.Focus();
    const PixelBuffer* icon = dialog.SmallIcon();
    d.icon = icon != nullptr ? icon->Data() : nullptr;
    d.iconSize = icon != nullptr ? icon->Width() : 0;
    d.cookie = &dialog;
    // The window is stored by dialog so that later calls find it. If create returns null, those
    // calls do nothing.
    windows_[&dialog] = module_.create(&d);
  }
  void Shown(Dialog& dialog) override {
    if (void* window = Window(dialog)) module_.show(window);
  }
  // Sends the control's whole current state, not only what changed. Focus is moved as well when
  // the dialog's focus is this control, which is how FocusItem reaches the window.
  void Changed(Dialog& dialog, int id) override {
    void* window = Window(dialog);
    const ControlState* control = dialog.Find(id);
    if (window == nullptr || control == nullptr) return;
    const std::string text = EncodeUtf8(control->text);
    module_.update(window, id, text.c_str(), control->enabled, control->visible, control->checked);
    if (dialog.Focus() == id) module_.focus(window, id);
  }
  // Searches every window's controls for the one that owns this custom control. A control that is
  // not found causes no call.
  void Repaint(Control& control) override {
    for (const auto& [dialog, window] : windows_) {
      for (const ControlState& state : dialog->Controls()) {
        if (state.custom.get() == &control) module_.repaint(window, state.spec->id);
      }
    }
  }
  void Destroyed(Dialog& dialog) override {
    if (void* window = Window(dialog)) module_.destroy(window);
    windows_.erase(&dialog);
  }
  // Stopping first means a second start with the same control and id replaces the running timer
  // instead of adding another.
  void StartTimer(Control& control, int id, unsigned ms) override {
    StopTimer(control, id);
    timers_[{&control, id}] = module_.startTimer(&control, id, ms);
  }
  // A pair that was never started, or is already stopped, is ignored.
  void StopTimer(Control& control, int id) override {
    const auto found = timers_.find({&control, id});
    if (found == timers_.end()) return;
    module_.stopTimer(found->second);
    timers_.erase(found);
  }
  // x and y keep the caller's values when no window holds the control. Control::CursorPosition
  // presets them to -1.
  void CursorPosition(const Control& control, int& x, int& y) override {
    for (const auto& [dialog, window] : windows_) {
      for (const ControlState& state : dialog->Controls()) {
        if (state.custom.get() == &control) module_.cursor(window, state.spec->id, &x, &y);
      }
    }
  }
  // The toolkit loads some modules only when a window needs them (input methods, images).
  LoopEnd Run(const bool& quit) override {
    while (!quit) module_.iterate();
    // After the loop, the guard looks at what was loaded while the windows ran.
    AfterModuleLoad(path_);
    return LoopEnd::Quit;
  }
  void ShowMessage(Dialog* owner, std::wstring_view text, std::wstring_view caption,
                   MessageIcon icon) override {
    // A message whose owner has no window here is shown without a parent.
    module_.message(owner != nullptr ? Window(*owner) : nullptr, EncodeUtf8(text).c_str(),
                    EncodeUtf8(caption).c_str(), IconOf(icon));
    AfterModuleLoad(path_);
  }
  Answer AskYesNo(std::wstring_view caption, std::wstring_view text) override {
    const int answer = module_.askYesNo(EncodeUtf8(caption).c_str(), EncodeUtf8(text).c_str());
    AfterModuleLoad(path_);
    // Any result other than 1 counts as No, so this back end never returns None.
    return answer == 1 ? Answer::Yes : Answer::No;
  }

 private:
  void* Window(Dialog& dialog) {
    const auto found = windows_.find(&dialog);
    return found != windows_.end() ? found->second : nullptr;
  }

  // The module's table. Once init has been called the module is never closed, so the table
  // outlives the back end.
  const QorGtkModule& module_;
  const std::wstring path_;
  // Entries are keyed by dialog pointer, and Destroyed erases them.
  std::map<Dialog*, void*> windows_;
  // Timer handles from the module, keyed by control and timer id.
  std::map<std::pair<Control*, int>, unsigned> timers_;
};

// The module's place relative to the program's own folder.
std::string WindowModuleName() {
  std::string path = EncodeUtf8(ExecutablePath());
  // Keeps the folder with its trailing slash: /a/b/prog becomes /a/b/. With no slash, npos + 1
  // wraps to 0 and the whole string is erased.
  path.erase(path.find_last_of('/') + 1);
  // Adjacent string literals join at compile time, so QOR_WINDOW_MODULE_DIR must expand to a
  // string literal.
  return path + QOR_WINDOW_MODULE_DIR "/qorlauncher-gtk.so";
}

}  // namespace

// Built from the same name that MakeGtkUiBackEnd opens, so both refer to one file.
std::wstring WindowModulePath() { return ResolvedPath(DecodeUtf8(WindowModuleName())); }

std::unique_ptr<UiBackEnd> MakeGtkUiBackEnd() {
  const std::string path = WindowModuleName();
  // The guard can veto loading, and a non-empty refusal stops before dlopen.
  if (const auto beforeLoad = GetModuleLoadGuard().beforeLoad) {
    if (const std::wstring refusal = beforeLoad(); !refusal.empty()) {
      ReportUi(1, L"Window module not loaded: " + refusal + L"\n");
      return nullptr;
    }
  }
  // RTLD_NOW resolves every symbol at load, so a missing one fails here rather than partway
  // through a run. RTLD_LOCAL keeps the module's symbols out of the global namespace.
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* why = dlerror();
    ReportUi(1, L"Window module not loaded: " + DecodeUtf8(why != nullptr ? why : "") + L"\n");
    return nullptr;
  }
  const std::wstring resolved = ResolvedPath(DecodeUtf8(path));
  // Falls back to the unresolved name when resolving gives an empty string.
  const std::wstring loaded = resolved.empty() ? DecodeUtf8(path) : resolved;
  // The guard checks the process right after dlopen, before any of the module's code has been
  // called.
  AfterModuleLoad(loaded);
  using Entry = const QorGtkModule* (*)(int);
  const auto entry = reinterpret_cast<Entry>(dlsym(handle, "qor_gtk_module"));
  // The entry gets the interface version and returns null when it cannot serve it. A missing entry
  // point is reported the same way.
  const QorGtkModule* module = entry != nullptr ? entry(kQorGtkInterfaceVersion) : nullptr;
  if (module == nullptr) {
    ReportUi(1, L"Window module not loaded: " + DecodeUtf8(path) + L" speaks another version\n");
    // Unloading is still possible here because init has not run.
    dlclose(handle);
    return nullptr;
  }
  const std::optional<std::wstring> snapshots = TestHook(L"UI_SNAPSHOT_DIR");
  // An empty hook value is passed on as no snapshot folder.
  const std::string snapshotDir = snapshots ? EncodeUtf8(*snapshots) : std::string();
  // The module stays loaded once GTK has started: GTK cannot be unloaded.
  const int started = module->init(&kHost, snapshotDir.empty() ? nullptr : snapshotDir.c_str());
  // Starting the toolkit loads its own modules, some named by the desktop's settings.
  AfterModuleLoad(loaded);
  // On a failed init the handle is kept open, as the comment above requires.
  if (started != 0) {
    ReportUi(1, L"Display cannot be opened\n");
    return nullptr;
  }
  return std::make_unique<GtkBackEnd>(*module, loaded);
}

}  // namespace platform
