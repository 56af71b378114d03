// What crosses between the program and its window module: plain structs, UTF-8 text and C
// functions, so the module links no library of the project and the program no GTK.
#pragma once

#include <cstdint>

extern "C" {

// Raised whenever a struct below changes.
inline constexpr int kQorGtkInterfaceVersion = 1;

// Control kinds, as platform::ControlKind.
enum QorGtkKind {
  kQorGtkPush,
  kQorGtkStatic,
  kQorGtkEdit,
  kQorGtkRadio,
  kQorGtkCheck,
  kQorGtkCustom
};

struct QorGtkControl {
  int id;
  int kind;
  const char* text;
  int x, y, width, height;  // pixels
  int tabStop, group, isDefault, password;
  int labelId;  // an edit's label
  int enabled, visible, checked;
  void* cookie;  // a custom control's, handed back with its events
};

struct QorGtkDialog {
  const char* caption;
  const char* snapshotKind;  // "proxy", "server", ...
  int width, height;
  const QorGtkControl* controls;
  int controlCount;
  int focusId;
  const uint32_t* icon;  // ARGB, iconSize x iconSize, or null
  int iconSize;
  void* cookie;  // handed back with the dialog's events
};

enum QorGtkMouse { kQorGtkMove, kQorGtkDown, kQorGtkUp };

// The program's side: user actions and painting.
struct QorGtkHost {
  void (*command)(void* dialog, int id);
  void (*close)(void* dialog);
  void (*edited)(void* dialog, int id, const char* text);
  void (*toggled)(void* dialog, int id, int checked);
  // The control's pixels (ARGB, width x height), painted first when invalid.
  const uint32_t* (*pixels)(void* control, int* width, int* height);
  void (*mouse)(void* control, int kind, int x, int y);
  void (*timer)(void* control, int id);
  void (*log)(int level, const char* text);
};

// The module's side.
struct QorGtkModule {
  // 0 when the display opened; the locale is left alone.
  int (*init)(const QorGtkHost* host, const char* snapshotDir);
  void* (*create)(const QorGtkDialog* dialog);
  void (*show)(void* window);
  // Puts the control's state into the window without raising events.
  void (*update)(void* window, int id, const char* text, int enabled, int visible, int checked);
  void (*focus)(void* window, int id);
  void (*repaint)(void* window, int id);
  void (*destroy)(void* window);
  unsigned (*startTimer)(void* control, int id, unsigned ms);
  void (*stopTimer)(unsigned handle);
  void (*cursor)(void* window, int id, int* x, int* y);
  // Waits for and handles one event.
  void (*iterate)(void);
  // A modal message box with OK (icon 0 error, 1 warning, 2 information), over `owner`.
  void (*message)(void* owner, const char* text, const char* caption, int icon);
  // 1 Yes, 0 No; No the default.
  int (*askYesNo)(const char* caption, const char* text);
};

// The module's one entry: its function table when it speaks `version`, else null.
const QorGtkModule* qor_gtk_module(int version);
}
