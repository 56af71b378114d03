// The window module: shows the program's dialogs with GTK 3 and reports what the user does.
// Loaded only when a window is needed; nothing here knows the program's types.
#include <gtk/gtk.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "platform/linux/gtk/gtk_module_interface.h"

namespace {

// Set by Init and read by every callback, so Init must run before any window exists.
const QorGtkHost* g_host = nullptr;
std::string g_snapshotDir;
// A counter per snapshot kind that numbers the files. The first "proxy" snapshot is proxy-1.png,
// the next proxy-2.png.
std::map<std::string, int> g_snapshotCounts;

struct Window;

// One per control. It is handed to the control's signal handlers as their data, so it must outlive
// the widget; Destroy frees it only after destroying the widgets.
struct Item {
  Window* window = nullptr;
  int id = 0;
  int kind = 0;
  GtkWidget* widget = nullptr;
  void* cookie = nullptr;
};

struct Window {
  GtkWidget* top = nullptr;
  void* cookie = nullptr;
  std::string snapshotKind;
  bool updating = false;  // code is changing a control: no events
  // Only the first draw of a window queues a snapshot.
  bool snapshotTaken = false;
  guint snapshotSource = 0;  // a snapshot queued and not yet taken
  std::vector<Item*> items;
};

// A linear search where the first item with the id wins. Returns null when none has it, and every
// caller checks for that.
Item* FindItem(Window* window, int id) {
  for (Item* item : window->items) {
    if (item->id == id) return item;
  }
  return nullptr;
}

// "&" marks the mnemonic; a literal "_" stays literal.
std::string Mnemonic(const char* text) {
  std::string out;
  for (const char* p = text; *p != '\0'; ++p) {
    if (*p == '_') {
      out += "__";
    } else if (*p == '&') {
      out += '_';
    } else {
      out += *p;
    }
  }
  return out;
}

// The toolkit's messages and warnings join the program's log; its debug and info chatter
// (GIO's module choices and the like) does not.
GLogWriterOutput LogToHost(GLogLevelFlags level, const GLogField* fields, gsize count, gpointer) {
  if ((level & (G_LOG_LEVEL_DEBUG | G_LOG_LEVEL_INFO)) != 0) return G_LOG_WRITER_HANDLED;
  for (gsize i = 0; i < count; ++i) {
    // GLib marks a NUL-terminated string value with a negative length. Only such MESSAGE fields
    // are forwarded, each with a newline added.
    if (std::string(fields[i].key) == "MESSAGE" && fields[i].length < 0) {
      g_host->log(5, (std::string(static_cast<const char*>(fields[i].value)) + "\n").c_str());
    }
  }
  return G_LOG_WRITER_HANDLED;
}

// Writes the widget as drawn to <dir>/<kind>-<n>.png, whole or not at all.
void Snapshot(GtkWidget* widget, const std::string& kind) {
  // With no folder set, nothing is drawn and the counter is not advanced.
  if (g_snapshotDir.empty()) return;
  const int n = ++g_snapshotCounts[kind];
  const std::string path = g_snapshotDir + "/" + kind + "-" + std::to_string(n) + ".png";
  const int width = gtk_widget_get_allocated_width(widget);
  const int height = gtk_widget_get_allocated_height(widget);
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  cairo_t* cr = cairo_create(surface);
  gtk_widget_draw(widget, cr);
  cairo_destroy(cr);
  // The picture is written under a ".part" name and renamed only on success, so the final name
  // never holds a half-written file.
  const std::string part = path + ".part";
  if (cairo_surface_write_to_png(surface, part.c_str()) == CAIRO_STATUS_SUCCESS) {
    std::rename(part.c_str(), path.c_str());
  }
  cairo_surface_destroy(surface);
}

gboolean SnapshotWhenIdle(gpointer data) {
  Window* window = static_cast<Window*>(data);
  // Cleared first so Destroy does not try to remove a source that has already run.
  window->snapshotSource = 0;
  Snapshot(window->top, window->snapshotKind);
  return G_SOURCE_REMOVE;
}

// Connected after the window's own drawing. The snapshot is deferred to idle time so it is taken
// once the frame is complete. Returning FALSE leaves other handlers free to run.
gboolean OnWindowDrawn(GtkWidget*, cairo_t*, gpointer data) {
  Window* window = static_cast<Window*>(data);
  if (!window->snapshotTaken) {
    window->snapshotTaken = true;
    window->snapshotSource = g_idle_add(SnapshotWhenIdle, window);
  }
  return FALSE;
}

gboolean OnKey(GtkWidget*, GdkEventKey* event, gpointer data) {
  Window* window = static_cast<Window*>(data);
  // Escape is reported as command 2 and stops there. Other keys go on to the focused control.
  if (event->keyval != GDK_KEY_Escape) return FALSE;
  g_host->command(window->cookie, 2);
  return TRUE;
}

// Returning TRUE keeps GTK from destroying the window. The host decides, and later calls Destroy.
gboolean OnDelete(GtkWidget*, GdkEvent*, gpointer data) {
  g_host->close(static_cast<Window*>(data)->cookie);
  return TRUE;
}

void OnClicked(GtkButton*, gpointer data) {
  Item* item = static_cast<Item*>(data);
  if (!item->window->updating) g_host->command(item->window->cookie, item->id);
}

void OnToggled(GtkToggleButton* button, gpointer data) {
  Item* item = static_cast<Item*>(data);
  if (item->window->updating) return;
  const int active = gtk_toggle_button_get_active(button) ? 1 : 0;
  // A radio change toggles two buttons, the one turning off and the one turning on. Only the one
  // turning on is reported, so each choice gives one toggled and one command.
  if (item->kind == kQorGtkRadio && !active) return;
  g_host->toggled(item->window->cookie, item->id, active);
  g_host->command(item->window->cookie, item->id);
}

void OnEdited(GtkEditable* editable, gpointer data) {
  Item* item = static_cast<Item*>(data);
  if (item->window->updating) return;
  // gtk_editable_get_chars returns a new copy, which is freed after the host has used it.
  gchar* text = gtk_editable_get_chars(editable, 0, -1);
  g_host->edited(item->window->cookie, item->id, text);
  g_free(text);
}

gboolean OnAreaDraw(GtkWidget*, cairo_t* cr, gpointer data) {
  Item* item = static_cast<Item*>(data);
  int width = 0;
  int height = 0;
  const uint32_t* pixels = g_host->pixels(item->cookie, &width, &height);
  // With no pixels from the host, FALSE leaves the area to its default drawing.
  if (pixels == nullptr || width <= 0 || height <= 0) return FALSE;
  // Pixels are opaque or fully transparent, so they are premultiplied already.
  cairo_surface_t* surface = cairo_image_surface_create_for_data(
      reinterpret_cast<unsigned char*>(const_cast<uint32_t*>(pixels)), CAIRO_FORMAT_ARGB32, width,
      height, width * 4);
  cairo_set_source_surface(cr, surface, 0, 0);
  cairo_paint(cr);
  cairo_surface_destroy(surface);
  return TRUE;
}

gboolean OnAreaMouse(GtkWidget*, GdkEvent* event, gpointer data) {
  Item* item = static_cast<Item*>(data);
  double x = 0;
  double y = 0;
  gdk_event_get_coords(event, &x, &y);
  int kind = kQorGtkMove;
  if (event->type == GDK_BUTTON_PRESS) kind = kQorGtkDown;
  if (event->type == GDK_BUTTON_RELEASE) kind = kQorGtkUp;
  // Motion is always reported. Presses and releases are reported only for button 1; other buttons
  // return FALSE and pass on. Coordinates are truncated to whole pixels.
  if (kind != kQorGtkMove && event->button.button != 1) return FALSE;
  g_host->mouse(item->cookie, kind, static_cast<int>(x), static_cast<int>(y));
  return TRUE;
}

void ApplyStyle() {
  GtkCssProvider* css = gtk_css_provider_new();
  // Controls keep the sizes of their templates.
  gtk_css_provider_load_from_data(
      css,
      "button, entry { min-height: 0; min-width: 0; padding-top: 0; padding-bottom: 0; }"
      "checkbutton, radiobutton { min-height: 0; padding: 0; }",
      -1, nullptr);
  // The screen keeps its own reference to the provider, so dropping this one leaves the style in
  // force.
  gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(css),
                                            GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(css);
}

int Init(const QorGtkHost* host, const char* snapshotDir) {
  g_host = host;
  g_snapshotDir = snapshotDir != nullptr ? snapshotDir : "";
  // GLib takes a writer once per process.
  static const bool logWriterSet = (g_log_set_writer_func(LogToHost, nullptr, nullptr), true);
  static_cast<void>(logWriterSet);
  // gtk_disable_setlocale must come before gtk_init_check, which returns false when no display can
  // be opened.
  gtk_disable_setlocale();
  if (!gtk_init_check(nullptr, nullptr)) return 1;
  ApplyStyle();
  return 0;
}

GtkWidget* MakeWidget(const QorGtkControl& c, GSList*& radioGroup) {
  // A run of radios shares one group until a radio flagged with group, or a control of another
  // kind, starts over. For example, radio(group), radio, check, radio gives two groups: the first
  // two radios, then the last.
  if (c.kind != kQorGtkRadio || c.group) radioGroup = nullptr;
  switch (c.kind) {
    case kQorGtkPush:
      return gtk_button_new_with_mnemonic(Mnemonic(c.text).c_str());
    case kQorGtkStatic: {
      GtkWidget* label = gtk_label_new(nullptr);
      // Statics with id -1 are plain wrapping text that SetState may change later. Other statics
      // are mnemonic labels.
      if (c.id == -1) {
        gtk_label_set_text(GTK_LABEL(label), c.text);
        gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
      } else {
        gtk_label_set_text_with_mnemonic(GTK_LABEL(label), Mnemonic(c.text).c_str());
      }
      gtk_label_set_xalign(GTK_LABEL(label), 0);
      gtk_label_set_yalign(GTK_LABEL(label), 0);
      return label;
    }
    case kQorGtkEdit: {
      GtkWidget* entry = gtk_entry_new();
      gtk_entry_set_visibility(GTK_ENTRY(entry), c.password ? FALSE : TRUE);
      gtk_entry_set_activates_default(GTK_ENTRY(entry), TRUE);
      // A width of one character keeps the entry's natural width from growing past the size
      // request of its template.
      gtk_entry_set_width_chars(GTK_ENTRY(entry), 1);
      gtk_entry_set_text(GTK_ENTRY(entry), c.text);
      return entry;
    }
    case kQorGtkRadio: {
      GtkWidget* radio = gtk_radio_button_new_with_mnemonic(radioGroup, Mnemonic(c.text).c_str());
      radioGroup = gtk_radio_button_get_group(GTK_RADIO_BUTTON(radio));
      return radio;
    }
    case kQorGtkCheck:
      return gtk_check_button_new_with_mnemonic(Mnemonic(c.text).c_str());
    default: {
      GtkWidget* area = gtk_drawing_area_new();
      gtk_widget_add_events(
          area, GDK_POINTER_MOTION_MASK | GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK);
      return area;
    }
  }
}

// Statics, and any kind not listed, get no handlers and so raise no events.
void Connect(Item* item) {
  switch (item->kind) {
    case kQorGtkPush:
      g_signal_connect(item->widget, "clicked", G_CALLBACK(OnClicked), item);
      break;
    case kQorGtkRadio:
    case kQorGtkCheck:
      g_signal_connect(item->widget, "toggled", G_CALLBACK(OnToggled), item);
      break;
    case kQorGtkEdit:
      g_signal_connect(item->widget, "changed", G_CALLBACK(OnEdited), item);
      break;
    case kQorGtkCustom:
      g_signal_connect(item->widget, "draw", G_CALLBACK(OnAreaDraw), item);
      g_signal_connect(item->widget, "motion-notify-event", G_CALLBACK(OnAreaMouse), item);
      g_signal_connect(item->widget, "button-press-event", G_CALLBACK(OnAreaMouse), item);
      g_signal_connect(item->widget, "button-release-event", G_CALLBACK(OnAreaMouse), item);
      break;
    default:
      break;
  }
}

void SetState(Item* item, const char* text, int enabled, int visible, int checked) {
  GtkWidget* w = item->widget;
  // Text applies only to edits and to id -1 statics. An edit is touched only when its text
  // differs.
  if (text != nullptr) {
    if (item->kind == kQorGtkEdit) {
      if (std::string(gtk_entry_get_text(GTK_ENTRY(w))) != text)
        gtk_entry_set_text(GTK_ENTRY(w), text);
    } else if (item->kind == kQorGtkStatic && item->id == -1) {
      gtk_label_set_text(GTK_LABEL(w), text);
    }
  }
  gtk_widget_set_sensitive(w, enabled ? TRUE : FALSE);
  gtk_widget_set_visible(w, visible ? TRUE : FALSE);
  // no_show_all keeps Show's gtk_widget_show_all from revealing a control that is meant to be
  // hidden.
  gtk_widget_set_no_show_all(w, visible ? FALSE : TRUE);
  if (item->kind == kQorGtkRadio || item->kind == kQorGtkCheck) {
    // Setting the state emits "toggled". Every caller runs this with updating set, so OnToggled
    // ignores it.
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(w), checked ? TRUE : FALSE);
  }
}

void SetIcon(GtkWidget* top, const uint32_t* argb, int size) {
  if (argb == nullptr || size <= 0) return;
  std::vector<guchar> rgba(static_cast<size_t>(size) * size * 4);
  // Reorders ARGB words into R, G, B, A bytes. For example, 0x80FF0000 becomes FF 00 00 80.
  for (int i = 0; i < size * size; ++i) {
    rgba[i * 4] = (argb[i] >> 16) & 0xFF;
    rgba[i * 4 + 1] = (argb[i] >> 8) & 0xFF;
    rgba[i * 4 + 2] = argb[i] & 0xFF;
    rgba[i * 4 + 3] = (argb[i] >> 24) & 0xFF;
  }
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_data(rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, size, size,
                                               size * 4, nullptr, nullptr);
  // The first pixbuf only borrows `rgba`, which is freed on return, so the window is given a copy
  // that owns its pixels.
  GdkPixbuf* owned = gdk_pixbuf_copy(pixbuf);
  gtk_window_set_icon(GTK_WINDOW(top), owned);
  g_object_unref(owned);
  g_object_unref(pixbuf);
}

void* Create(const QorGtkDialog* d) {
  Window* window = new Window();
  window->cookie = d->cookie;
  window->snapshotKind = d->snapshotKind;
  // Held true while the controls are built, so setting their initial states raises no events.
  window->updating = true;
  GtkWidget* top = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  window->top = top;
  gtk_window_set_title(GTK_WINDOW(top), d->caption);
  gtk_window_set_type_hint(GTK_WINDOW(top), GDK_WINDOW_TYPE_HINT_DIALOG);
  gtk_window_set_resizable(GTK_WINDOW(top), FALSE);
  gtk_window_set_position(GTK_WINDOW(top), GTK_WIN_POS_CENTER);
  gtk_widget_set_size_request(top, d->width, d->height);
  SetIcon(top, d->icon, d->iconSize);
  GtkWidget* fixed = gtk_fixed_new();
  gtk_container_add(GTK_CONTAINER(top), fixed);
  GSList* radioGroup = nullptr;
  GList* chain = nullptr;
  for (int i = 0; i < d->controlCount; ++i) {
    const QorGtkControl& c = d->controls[i];
    // Items are pushed in control order, so items[i] belongs to controls[i]. The label pass below
    // relies on this.
    Item* item = new Item{window, c.id, c.kind, MakeWidget(c, radioGroup), c.cookie};
    window->items.push_back(item);
    gtk_widget_set_size_request(item->widget, c.width, c.height);
    gtk_fixed_put(GTK_FIXED(fixed), item->widget, c.x, c.y);
    // The default widget is the one that Enter in an entry activates, through activates_default.
    if (c.isDefault) {
      gtk_widget_set_can_default(item->widget, TRUE);
      gtk_window_set_default(GTK_WINDOW(top), item->widget);
    }
    // Only tab stops join the focus chain, in control order.
    if (c.tabStop) chain = g_list_append(chain, item->widget);
    SetState(item, nullptr, c.enabled, c.visible, c.checked);
    Connect(item);
  }
  // An edit's label focuses it through its mnemonic.
  for (int i = 0; i < d->controlCount; ++i) {
    const QorGtkControl& c = d->controls[i];
    Item* label = c.kind == kQorGtkEdit ? FindItem(window, c.labelId) : nullptr;
    if (label != nullptr)
      gtk_label_set_mnemonic_widget(GTK_LABEL(label->widget), window->items[i]->widget);
  }
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  gtk_container_set_focus_chain(GTK_CONTAINER(fixed), chain);
  G_GNUC_END_IGNORE_DEPRECATIONS
  g_list_free(chain);
  if (Item* focused = FindItem(window, d->focusId)) gtk_widget_grab_focus(focused->widget);
  g_signal_connect(top, "key-press-event", G_CALLBACK(OnKey), window);
  g_signal_connect(top, "delete-event", G_CALLBACK(OnDelete), window);
  g_signal_connect_after(top, "draw", G_CALLBACK(OnWindowDrawn), window);
  window->updating = false;
  return window;
}

void Show(void* w) {
  Window* window = static_cast<Window*>(w);
  gtk_widget_show_all(window->top);
  gtk_window_present(GTK_WINDOW(window->top));
}

void Update(void* w, int id, const char* text, int enabled, int visible, int checked) {
  Window* window = static_cast<Window*>(w);
  Item* item = FindItem(window, id);
  if (item == nullptr) return;
  window->updating = true;
  SetState(item, text, enabled, visible, checked);
  window->updating = false;
}

void Focus(void* w, int id) {
  Window* window = static_cast<Window*>(w);
  if (Item* item = FindItem(window, id)) gtk_widget_grab_focus(item->widget);
}

void Repaint(void* w, int id) {
  if (Item* item = FindItem(static_cast<Window*>(w), id)) gtk_widget_queue_draw(item->widget);
}

void Destroy(void* w) {
  Window* window = static_cast<Window*>(w);
  window->updating = true;
  // A queued snapshot is removed so its idle callback never reaches the freed Window.
  if (window->snapshotSource != 0) g_source_remove(window->snapshotSource);
  gtk_widget_destroy(window->top);
  // Items are deleted only after the widgets that use them as signal data are gone.
  for (Item* item : window->items) delete item;
  delete window;
}

// Owned by its timeout source and freed by the destroy notify when the source is removed.
struct TimerData {
  void* control;
  int id;
};

gboolean OnTimer(gpointer data) {
  TimerData* timer = static_cast<TimerData*>(data);
  g_host->timer(timer->control, timer->id);
  // Keeps firing every `ms` until StopTimer removes the source.
  return G_SOURCE_CONTINUE;
}

unsigned StartTimer(void* control, int id, unsigned ms) {
  return g_timeout_add_full(G_PRIORITY_DEFAULT, ms, OnTimer, new TimerData{control, id},
                            [](gpointer data) { delete static_cast<TimerData*>(data); });
}

void StopTimer(unsigned handle) {
  // Handle 0 stands for no timer and is ignored.
  if (handle != 0) g_source_remove(handle);
}

// Reports -1, -1 when the control or its window is unknown. Otherwise the pointer position is
// given relative to the control.
void Cursor(void* w, int id, int* x, int* y) {
  *x = -1;
  *y = -1;
  Item* item = FindItem(static_cast<Window*>(w), id);
  if (item == nullptr) return;
  GdkWindow* area = gtk_widget_get_window(item->widget);
  GdkSeat* seat = gdk_display_get_default_seat(gdk_display_get_default());
  if (area == nullptr || seat == nullptr) return;
  gint wx = 0;
  gint wy = 0;
  gdk_window_get_device_position(area, gdk_seat_get_pointer(seat), &wx, &wy, nullptr);
  GtkAllocation box;
  gtk_widget_get_allocation(item->widget, &box);
  *x = gtk_widget_get_has_window(item->widget) ? wx : wx - box.x;
  *y = gtk_widget_get_has_window(item->widget) ? wy : wy - box.y;
}

// Blocks until an event arrives, then handles it.
void Iterate() { g_main_context_iteration(nullptr, TRUE); }

gboolean OnBoxDrawn(GtkWidget* widget, cairo_t*, gpointer kind) {
  // The object data flag makes the snapshot be queued once per box. The idle callback holds a
  // reference, so the box lives until it runs. "qor-kind" is set before the idle can run, because
  // the main loop is not re-entered in between.
  if (g_object_get_data(G_OBJECT(widget), "qor-snapshot") == nullptr) {
    g_object_set_data(G_OBJECT(widget), "qor-snapshot", widget);
    g_idle_add_full(
        G_PRIORITY_DEFAULT_IDLE,
        [](gpointer data) -> gboolean {
          GtkWidget* box = static_cast<GtkWidget*>(data);
          Snapshot(box, static_cast<const char*>(g_object_get_data(G_OBJECT(box), "qor-kind")));
          return G_SOURCE_REMOVE;
        },
        g_object_ref(widget), g_object_unref);
    g_object_set_data(G_OBJECT(widget), "qor-kind", kind);
  }
  return FALSE;
}

int RunBox(GtkWidget* box, const char* kind) {
  g_signal_connect_after(box, "draw", G_CALLBACK(OnBoxDrawn), const_cast<char*>(kind));
  // gtk_dialog_run runs a nested loop until the box answers or closes. The box is always destroyed
  // afterwards.
  const int response = gtk_dialog_run(GTK_DIALOG(box));
  gtk_widget_destroy(box);
  return response;
}

void Message(void* owner, const char* text, const char* caption, int icon) {
  Window* window = static_cast<Window*>(owner);
  GtkWindow* parent =
      window != nullptr && window->top != nullptr ? GTK_WINDOW(window->top) : nullptr;
  // 0 is error, 1 is warning, and any other value is information.
  const GtkMessageType type = icon == 0   ? GTK_MESSAGE_ERROR
                              : icon == 1 ? GTK_MESSAGE_WARNING
                                          : GTK_MESSAGE_INFO;
  GtkWidget* box =
      gtk_message_dialog_new(parent, GTK_DIALOG_MODAL, type, GTK_BUTTONS_OK, "%s", text);
  gtk_window_set_title(GTK_WINDOW(box), caption);
  RunBox(box, "message");
}

int AskYesNo(const char* caption, const char* text) {
  GtkWidget* box = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_WARNING,
                                          GTK_BUTTONS_NONE, "%s", text);
  gtk_window_set_title(GTK_WINDOW(box), caption);
  gtk_dialog_add_buttons(GTK_DIALOG(box), "_Yes", GTK_RESPONSE_YES, "_No", GTK_RESPONSE_NO,
                         nullptr);
  gtk_dialog_set_default_response(GTK_DIALOG(box), GTK_RESPONSE_NO);
  return RunBox(box, "question") == GTK_RESPONSE_YES ? 1 : 0;
}

// The order must match the fields of QorGtkModule, which are filled by position.
const QorGtkModule kModule = {Init,       Create,    Show,   Update,  Focus,   Repaint, Destroy,
                              StartTimer, StopTimer, Cursor, Iterate, Message, AskYesNo};

}  // namespace

extern "C" __attribute__((visibility("default"))) const QorGtkModule* qor_gtk_module(int version) {
  // A program that asks for any other interface version gets null.
  return version == kQorGtkInterfaceVersion ? &kModule : nullptr;
}
