// SPDX-License-Identifier: MIT
// What a page may ask about its window, read from GTK on the main thread and answered in
// device pixels; questions this platform cannot answer meaningfully give null. Also the one
// action pages are granted, the maximize toggle of a page-drawn title bar.
#include "shell/commands/monitor_json.h"
#include "shell/commands/window_command_table.h"

namespace tavolo::shell::commands {
namespace {

// Registers handlers that read GTK state when called and turn it into JSON. add_window_queries is
// the entry point: it loops over kFlags for the yes/no questions and hands geometry and monitors
// to two helpers. Handlers added with on() get a window already looked up, while get_all_windows
// uses add() and reads the call context itself. GDK counts in logical pixels, so sizes and
// positions go out together with the window's scale factor.
double scale_of(GtkWindow* window) { return gtk_widget_get_scale_factor(GTK_WIDGET(window)); }

// A window that is not realized has no GdkWindow, so the primary monitor stands in for its own.
// The result may still be null, because a display need not have a primary monitor.
GdkMonitor* monitor_of(GtkWindow* window) {
  GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window));
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
  return surface ? gdk_display_get_monitor_at_window(display, surface)
                 : gdk_display_get_primary_monitor(display);
}

Json monitor_or_null(GdkMonitor* monitor) { return monitor ? monitor_json(monitor) : Json(); }

// The point is in device pixels; monitors are laid out in logical ones.
GdkMonitor* monitor_at(GdkDisplay* display, double x, double y) {
  // The point is divided by each monitor's own scale before the test: x = 3000 is tried as 1500 on
  // a monitor of scale 2 and as 3000 on one of scale 1. The first match in index order is
  // returned.
  for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
    GdkMonitor* monitor = gdk_display_get_monitor(display, i);
    GdkRectangle r{};
    gdk_monitor_get_geometry(monitor, &r);
    const double scale = gdk_monitor_get_scale_factor(monitor);
    const double lx = x / scale, ly = y / scale;
    // Right and bottom edges are excluded, so monitors of equal scale that touch do not both claim
    // the border: with r.x = 0 and r.width = 1920, lx = 1919.5 is inside and 1920 is not.
    if (lx >= r.x && lx < r.x + r.width && ly >= r.y && ly < r.y + r.height) return monitor;
  }
  return nullptr;
}

// The reader is a plain function pointer, so the lambdas in kFlags cannot capture; what they need
// must come in as parameters.
struct WindowFlag {
  const char* command;
  bool (*read)(App& app, WindowId id, GtkWindow* window);
};

// Minimized state comes from the App, the other answers from GTK or GDK. The two that use
// window_state_has are false while the window has no GdkWindow. GTK has no separate maximizable
// property, so that answer follows resizable, the same test internal_toggle_maximize makes.
const WindowFlag kFlags[] = {
    {"is_maximized", [](App&, WindowId, GtkWindow* w) { return gtk_window_is_maximized(w) != FALSE; }},
    {"is_minimized", [](App& app, WindowId id, GtkWindow*) { return app.is_minimized(id); }},
    {"is_fullscreen",
     [](App&, WindowId, GtkWindow* w) { return window_state_has(w, GDK_WINDOW_STATE_FULLSCREEN); }},
    {"is_always_on_top",
     [](App&, WindowId, GtkWindow* w) { return window_state_has(w, GDK_WINDOW_STATE_ABOVE); }},
    {"is_focused", [](App&, WindowId, GtkWindow* w) { return gtk_window_is_active(w) != FALSE; }},
    {"is_decorated", [](App&, WindowId, GtkWindow* w) { return gtk_window_get_decorated(w) != FALSE; }},
    {"is_resizable", [](App&, WindowId, GtkWindow* w) { return gtk_window_get_resizable(w) != FALSE; }},
    {"is_maximizable", [](App&, WindowId, GtkWindow* w) { return gtk_window_get_resizable(w) != FALSE; }},
    {"is_minimizable",
     [](App&, WindowId, GtkWindow* w) { return gtk_window_get_type_hint(w) == GDK_WINDOW_TYPE_HINT_NORMAL; }},
    {"is_closable", [](App&, WindowId, GtkWindow* w) { return gtk_window_get_deletable(w) != FALSE; }},
    {"is_visible",
     [](App&, WindowId, GtkWindow* w) { return gtk_widget_get_visible(GTK_WIDGET(w)) != FALSE; }},
    {"is_enabled",
     [](App&, WindowId, GtkWindow* w) { return gtk_widget_get_sensitive(GTK_WIDGET(w)) != FALSE; }},
};

void add_geometry(WindowCommandTable& table) {
  table.on("scale_factor", [](App&, WindowId, GtkWindow* w, const Json&) -> Result<Json> {
    // Stays an integer here; scale_of would turn it into a floating-point number.
    return Json(gtk_widget_get_scale_factor(GTK_WIDGET(w)));
  });
  table.on("inner_size", [](App&, WindowId, GtkWindow* w, const Json&) -> Result<Json> {
    int width = 0, height = 0;
    // This size leaves out the window manager's frame; outer_size includes it.
    gtk_window_get_size(w, &width, &height);
    return size_json(width, height, scale_of(w));
  });
  table.on("outer_size", [](App&, WindowId, GtkWindow* w, const Json&) -> Result<Json> {
    GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(w));
    GdkRectangle frame{};
    // Without a GdkWindow the rectangle stays zeroed, so the answer is a size of 0 by 0 and not an
    // error. The two position queries fall back to 0, 0 in the same way.
    if (surface) gdk_window_get_frame_extents(surface, &frame);
    return size_json(frame.width, frame.height, scale_of(w));
  });
  table.on("inner_position", [](App&, WindowId, GtkWindow* w, const Json&) -> Result<Json> {
    GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(w));
    int x = 0, y = 0;
    // The origin is the corner of the content area in root coordinates, whereas outer_position
    // takes the corner of the window manager's frame.
    if (surface) gdk_window_get_origin(surface, &x, &y);
    return position_json(x, y, scale_of(w));
  });
  table.on("outer_position", [](App&, WindowId, GtkWindow* w, const Json&) -> Result<Json> {
    GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(w));
    int x = 0, y = 0;
    if (surface) gdk_window_get_root_origin(surface, &x, &y);
    return position_json(x, y, scale_of(w));
  });
  table.on("cursor_position", [](App&, WindowId, GtkWindow* w, const Json&) -> Result<Json> {
    GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(GTK_WIDGET(w)));
    GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
    // A seat can lack a pointer, and no position would be meaningful then, so this fails instead
    // of answering 0, 0.
    if (pointer == nullptr) return fail("no pointer device");
    int x = 0, y = 0;
    // The coordinates are relative to the root, not to the window; the window only supplies the
    // display and the scale.
    gdk_device_get_position(pointer, nullptr, &x, &y);
    return position_json(x, y, scale_of(w));
  });
}

void add_monitors(WindowCommandTable& table) {
  table.on("current_monitor", [](App&, WindowId, GtkWindow* w, const Json&) -> Result<Json> {
    return monitor_or_null(monitor_of(w));
  });
  table.on("primary_monitor", [](App&, WindowId, GtkWindow* w, const Json&) -> Result<Json> {
    return monitor_or_null(gdk_display_get_primary_monitor(gtk_widget_get_display(GTK_WIDGET(w))));
  });
  table.on("available_monitors", [](App&, WindowId, GtkWindow* w, const Json&) -> Result<Json> {
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(w));
    Json monitors = Json::array();
    for (int i = 0; i < gdk_display_get_n_monitors(display); ++i)
      monitors.push_back(monitor_json(gdk_display_get_monitor(display, i)));
    return monitors;
  });
  table.on("monitor_from_point", [](App&, WindowId, GtkWindow* w, const Json& args) -> Result<Json> {
    const auto x = TAVOLO_TRY(number_arg(args, "x"));
    const auto y = TAVOLO_TRY(number_arg(args, "y"));
    // A point outside every monitor gives null, while a missing or non-numeric coordinate has
    // already returned an error above.
    return monitor_or_null(monitor_at(gtk_widget_get_display(GTK_WIDGET(w)), x, y));
  });
}

}  // namespace

void add_window_queries(WindowCommandTable& table) {
  table.on("title", [](App&, WindowId, GtkWindow* w, const Json&) -> Result<Json> {
    // GTK returns null for a window whose title was never set; the page gets an empty string.
    const char* title = gtk_window_get_title(w);
    return Json(title ? title : "");
  });
  for (const auto& flag : kFlags) {
    table.on(flag.command,
             [read = flag.read](App& app, WindowId id, GtkWindow* w, const Json&) -> Result<Json> {
               return Json(read(app, id, w));
             });
  }
  table.on("theme", [](App& app, WindowId id, GtkWindow*, const Json&) -> Result<Json> {
    const auto theme = app.theme(id);
    if (!theme) return Json();  // undetermined: the desktop portal gave no answer
    return Json(*theme == desktop::ColorScheme::Dark ? "dark" : "light");
  });
  // Android activities and iOS scenes do not exist on this platform.
  table.on("activity_name", [](App&, WindowId, GtkWindow*, const Json&) -> Result<Json> { return Json(); });
  table.on("scene_identifier",
           [](App&, WindowId, GtkWindow*, const Json&) -> Result<Json> { return Json(); });
  add_geometry(table);
  add_monitors(table);
  // Registered with add(), so no label is looked up and a window that is gone gives an empty list
  // where on() would fail.
  table.add("get_all_windows", [&app = table.app()](const Json&, const CallContext& call) -> Result<Json> {
    // The application has one window per view; the caller's is the one there is.
    Json labels = Json::array();
    if (call.window && app.gtk_window(*call.window)) labels.push_back(call.window_label);
    return labels;
  });
  table.on("internal_toggle_maximize", [](App&, WindowId, GtkWindow* w, const Json&) -> Result<Json> {
    // A fixed-size window is left alone, yet the call still succeeds with null.
    if (gtk_window_get_resizable(w)) toggle_maximize(w);
    return Json();
  });
}

}  // namespace tavolo::shell::commands
