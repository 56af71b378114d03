// Dialog windows without a toolkit type: a core keeps every window's and control's state (the
// truth for reads); the chosen back end (window, console, script or none) shows it.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

enum class ControlKind { PushButton, Static, Edit, RadioButton, CheckBox, Custom };

// Style flags of a control.
inline constexpr unsigned kStyleTabStop = 1u << 0;
inline constexpr unsigned kStyleGroup = 1u << 1;
inline constexpr unsigned kStyleDefault = 1u << 2;
inline constexpr unsigned kStylePassword = 1u << 3;

// A rectangle: left and top inclusive, right and bottom exclusive.
struct Rect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  // True when (x, y) lies inside.
  bool Contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
};

struct ControlSpec {
  int id = 0;
  ControlKind kind = ControlKind::Static;
  std::wstring_view text;
  int x = 0;  // dialog units
  int y = 0;
  int w = 0;
  int h = 0;
  unsigned style = 0;
  std::wstring_view className;  // a custom control's class
  unsigned customStyle = 0;     // a custom control's own style bits
  int labelId = 0;              // an edit's label static
};

struct DialogTemplate {
  int id = 0;
  int width = 0;  // dialog units
  int height = 0;
  std::wstring_view caption;
  std::span<const ControlSpec> controls;  // template order, also the tab order
};

// The built-in template `id`, or null.
const DialogTemplate* FindDialogTemplate(int id);

// Dialog units to pixels, rounded half up.
inline int DialogUnitsToPixelsX(int x) { return (x * 6 + 2) / 4; }
inline int DialogUnitsToPixelsY(int y) { return (y * 13 + 4) / 8; }

// ARGB pixels, row by row; a new buffer is transparent.
class PixelBuffer {
 public:
  PixelBuffer() = default;
  PixelBuffer(int width, int height)
      : width_(width), height_(height), pixels_(static_cast<size_t>(width) * height, 0) {}
  int Width() const { return width_; }
  int Height() const { return height_; }
  // The pixel at (x, y); 0 outside.
  uint32_t At(int x, int y) const;
  // The pixels, row by row.
  const uint32_t* Data() const { return pixels_.data(); }
  // Sets the pixel at (x, y); nothing outside.
  void Set(int x, int y, uint32_t argb);
  // Copies `source`'s w x h block at (sx, sy) to (dx, dy); parts outside either image are left
  // alone.
  void Blit(int dx, int dy, int w, int h, const PixelBuffer& source, int sx, int sy);
  // As Blit, skipping source pixels whose RGB is `keyRgb`.
  void BlitKeyed(int dx, int dy, int w, int h, const PixelBuffer& source, int sx, int sy,
                 uint32_t keyRgb);

 private:
  int width_ = 0;
  int height_ = 0;
  std::vector<uint32_t> pixels_;
};

// The built-in image `id` (112 banner, 113 button strip, 108 icon), or null.
const PixelBuffer* FindImage(int id);

class Dialog;
class Control;

struct ControlEvent {
  enum Kind { CreateState, Create, Paint, MouseMove, ButtonDown, ButtonUp, Timer, Destroy };
  Kind kind = Create;
  PixelBuffer* pixels = nullptr;  // Paint
  uint16_t x = 0;                 // mouse events, client coordinates
  uint16_t y = 0;
  int timerId = 0;  // Timer
};

using ControlProc = intptr_t (*)(Control& control, const ControlEvent& event);

// Registers a custom control class; false when `name` is registered already.
bool RegisterControlClass(std::wstring_view name, ControlProc proc);

struct DialogEvent {
  enum Kind { Init, Command, Close, Destroy };
  Kind kind = Init;
  intptr_t param = 0;  // Init: the creation parameter
  int id = 0;          // Command
};

using DialogProc = bool (*)(Dialog& dialog, const DialogEvent& event);

enum class MessageIcon { Error, Warning, Information };

// One control's state.
struct ControlState {
  const ControlSpec* spec = nullptr;
  Rect pixels;  // in the dialog's client area
  std::wstring text;
  bool enabled = true;
  bool visible = true;
  bool checked = false;
  std::unique_ptr<Control> custom;
};

// A custom control: its client area, style, state slot, painting and timers.
class Control {
 public:
  Control(Dialog& parent, const ControlSpec& spec, ControlProc proc, int width, int height);
  ~Control();
  Control(const Control&) = delete;
  Control& operator=(const Control&) = delete;

  int Id() const { return spec_.id; }
  // The client rectangle: 0, 0, width, height.
  Rect ClientRect() const { return {0, 0, width_, height_}; }
  // The custom style bits of the template.
  unsigned Style() const { return spec_.customStyle; }
  // Puts `state` into the slot, freeing what it held.
  template <class T>
  void SetState(std::unique_ptr<T> state) {
    state_ = Slot(state.release(), [](void* p) { delete static_cast<T*>(p); });
  }
  // The slot's object, or null.
  template <class T>
  T* State() const {
    return static_cast<T*>(state_.get());
  }
  // Frees the slot's object.
  void ClearState() { state_.reset(); }
  // Marks the control for painting before it is next shown.
  void Invalidate();
  // Paints now, then shows the result.
  void RepaintNow();
  // Paints when invalid; the last painted pixels.
  const PixelBuffer& Pixels();
  // Starts timer `id` every `ms` milliseconds; the same id replaces the running one.
  void StartTimer(int id, unsigned ms);
  // Stops timer `id`; nothing when it does not run.
  void StopTimer(int id);
  // The cursor position in client coordinates.
  void CursorPosition(int& x, int& y) const;
  // Sends Command(`id`) to the parent dialog and returns when it has been handled.
  void SendCommandToParent(int id);
  // Delivers `event` to the control's procedure.
  intptr_t Deliver(const ControlEvent& event);
  bool Invalid() const { return invalid_; }

 private:
  using Slot = std::unique_ptr<void, void (*)(void*)>;
  Dialog& parent_;
  const ControlSpec& spec_;
  ControlProc proc_;
  int width_;
  int height_;
  Slot state_{nullptr, [](void*) {}};
  PixelBuffer pixels_;
  bool invalid_ = true;
};

// A dialog window made from a template.
class Dialog {
 public:
  Dialog(const DialogTemplate& dialogTemplate, DialogProc proc);
  ~Dialog();
  Dialog(const Dialog&) = delete;
  Dialog& operator=(const Dialog&) = delete;

  // Each returns false, changing nothing, for a missing id.
  bool SetItemText(int id, std::wstring_view text);
  // The text, at most `bufferChars` - 1 characters of it.
  bool GetItemText(int id, size_t bufferChars, std::wstring& text) const;
  bool EnableItem(int id, bool enabled);
  bool ShowItem(int id, bool visible);
  bool CheckButton(int id, bool checked);
  bool IsButtonChecked(int id) const;
  // Checks radio button `id` and unchecks the other radio buttons of ids first..last.
  bool CheckRadioButton(int first, int last, int id);
  bool FocusItem(int id);
  // Sets the window's small icon; null clears it.
  void SetSmallIcon(const PixelBuffer* icon) { smallIcon_ = icon; }

  // Shows the window.
  void Show();
  // Sends Close to the procedure now.
  void Close();
  // Sends Destroy to the procedure, then to each custom control; the window goes.
  void Destroy();
  // Ends the running loop with `code`.
  void PostQuit(int code);
  // A modal message box owned by this dialog, with OK.
  void ShowMessage(std::wstring_view text, std::wstring_view caption, MessageIcon icon);

  // Sends `event` to the procedure (back ends report user actions through this).
  bool Deliver(const DialogEvent& event);
  // Creates the controls in template order and initialises; false when a custom control
  // refuses.
  bool Build(intptr_t param);

  const DialogTemplate& Template() const { return template_; }
  std::vector<ControlState>& Controls() { return controls_; }
  const std::vector<ControlState>& Controls() const { return controls_; }
  // The control state of `id`, or null.
  ControlState* Find(int id);
  const ControlState* Find(int id) const;
  int Focus() const { return focus_; }
  bool Destroyed() const { return destroyed_; }
  const PixelBuffer* SmallIcon() const { return smallIcon_; }
  int Width() const { return DialogUnitsToPixelsX(template_.width); }
  int Height() const { return DialogUnitsToPixelsY(template_.height); }

 private:
  const DialogTemplate& template_;
  DialogProc proc_;
  std::vector<ControlState> controls_;
  int focus_ = 0;
  bool destroyed_ = false;
  bool built_ = false;
  const PixelBuffer* smallIcon_ = nullptr;
};

// Creates the dialog of `dialogTemplate` with its controls and Init(`param`); null when no back
// end is open or a custom control refuses. The dialog lives until destroyed.
Dialog* CreateDialog(const DialogTemplate& dialogTemplate, DialogProc proc, intptr_t param);

enum class LoopEnd { Quit, Failed };

// Runs the back end's loop until a dialog posts the quit (its code in `code`) or retrieval
// fails.
LoopEnd RunUntilQuit(int& code);

// Which back end shows windows: chosen once per process at the first window.
enum class UiBackEndKind { Gtk, Console, Script, None };

// The back end, choosing it on first use.
UiBackEndKind CurrentUiBackEnd();

using UiReporter = void (*)(int level, std::wstring_view text);

// Where the back-end choice reports its fallbacks (the log); null drops them.
void SetUiReporter(UiReporter reporter);

// An ownerless message box with OK; nothing without a window back end.
void ShowOwnerlessMessage(std::wstring_view text, std::wstring_view caption, MessageIcon icon);

}  // namespace platform
