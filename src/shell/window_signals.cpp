// SPDX-License-Identifier: MIT
// Toolkit window signals → the shell's close flow and window-event stream.
#include "shell/window_signals.h"

#include "desktop/device_pixels.h"
#include "shell/shell_app.h"

namespace tavolo::shell {
namespace {

// Translates GTK signals on a shell window into calls on ShellApp. Each connection has its own
// heap-allocated Target, which the handlers read from their data pointer and the closure's
// notifier deletes when the connection goes away. Handlers name the window by id, so one that runs
// after the store dropped the window finds nothing there.
struct Target {
  ShellApp* app;
  WindowId id;
};

Target& target(gpointer data) { return *static_cast<Target*>(data); }

gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
  // With no page listening for the close, this call destroys the window before it returns, so
  // nothing of the target is read afterwards.
  target(data).app->on_close_requested(target(data).id);
  return TRUE;  // the toolkit never destroys the window on its own
}

void on_destroy(GtkWidget*, gpointer data) { target(data).app->on_destroyed(target(data).id); }

gboolean on_state(GtkWidget*, GdkEventWindowState* event, gpointer data) {
  // new_window_state is the full state, not the change: maximising a window that is not minimised
  // just records false again.
  target(data).app->on_minimized(target(data).id,
                                 (event->new_window_state & GDK_WINDOW_STATE_ICONIFIED) != 0);
  return FALSE;
}

gboolean on_focus_in(GtkWidget*, GdkEvent*, gpointer data) {
  target(data).app->emit(target(data).id, Focused{true});
  return FALSE;
}

gboolean on_focus_out(GtkWidget*, GdkEvent*, gpointer data) {
  target(data).app->emit(target(data).id, Focused{false});
  return FALSE;
}

gboolean on_configure(GtkWidget* widget, GdkEventConfigure* event, gpointer data) {
  const double scale = gtk_widget_get_scale_factor(widget);
  int x = 0;
  int y = 0;
  // Until the widget is realized it has no GdkWindow, and the position stays 0, 0.
  if (GdkWindow* frame = gtk_widget_get_window(widget)) gdk_window_get_root_origin(frame, &x, &y);
  // A configure event covers position and size together, so a pure move also emits Resized, with
  // the size unchanged.
  target(data).app->emit(target(data).id,
                         Moved{desktop::device_position(x, scale), desktop::device_position(y, scale)});
  target(data).app->emit(target(data).id, Resized{desktop::device_length(event->width, scale),
                                                  desktop::device_length(event->height, scale)});
  return FALSE;
}

void on_scale_factor(GObject* object, GParamSpec*, gpointer data) {
  target(data).app->emit(target(data).id,
                         ScaleFactorChanged{double(gtk_widget_get_scale_factor(GTK_WIDGET(object)))});
}

void connect(GtkWindow* window, const char* signal, GCallback callback, ShellApp& app, WindowId id) {
  g_signal_connect_data(
      window, signal, callback, new Target{&app, id},
      [](gpointer data, GClosure*) { delete static_cast<Target*>(data); }, GConnectFlags{});
}

}  // namespace

// The id must already be in the store, since the handlers' calls look the window up by it.
void connect_window_signals(ShellApp& app, WindowId id, GtkWindow* window) {
  connect(window, "delete-event", G_CALLBACK(on_delete), app, id);
  connect(window, "destroy", G_CALLBACK(on_destroy), app, id);
  connect(window, "window-state-event", G_CALLBACK(on_state), app, id);
  connect(window, "focus-in-event", G_CALLBACK(on_focus_in), app, id);
  connect(window, "focus-out-event", G_CALLBACK(on_focus_out), app, id);
  connect(window, "configure-event", G_CALLBACK(on_configure), app, id);
  connect(window, "notify::scale-factor", G_CALLBACK(on_scale_factor), app, id);
}

}  // namespace tavolo::shell
