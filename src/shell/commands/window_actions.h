// SPDX-License-Identifier: MIT
// Window state toggles that both the `window` group and a menu's predefined items use.
#pragma once

#include <gtk/gtk.h>

namespace tavolo::shell::commands {

inline bool window_state_has(GtkWindow* window, GdkWindowState state) {
  GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window));
  return surface != nullptr && (gdk_window_get_state(surface) & state) != 0;
}

inline void toggle_maximize(GtkWindow* window) {
  if (gtk_window_is_maximized(window))
    gtk_window_unmaximize(window);
  else
    gtk_window_maximize(window);
}

inline void set_fullscreen(GtkWindow* window, bool on) {
  if (on)
    gtk_window_fullscreen(window);
  else
    gtk_window_unfullscreen(window);
}

inline void toggle_fullscreen(GtkWindow* window) {
  set_fullscreen(window, !window_state_has(window, GDK_WINDOW_STATE_FULLSCREEN));
}

}  // namespace tavolo::shell::commands
