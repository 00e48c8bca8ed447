// SPDX-License-Identifier: MIT
// GTK start-up and the toolkit application.
#include "desktop/toolkit.h"

#define G_SETTINGS_ENABLE_BACKEND
#include <gio/gsettingsbackend.h>

#include <string>

namespace tavolo::desktop {
namespace {

// The displays the toolkit tried, in its own order: a Wayland display (WAYLAND_DISPLAY, else
// its default), then the X display in DISPLAY. A --display argument is the only one tried.
std::string displays_tried() {
  if (const char* argument = gdk_get_display_arg_name()) return argument;
  const char* wayland = g_getenv("WAYLAND_DISPLAY");
  const char* x11 = g_getenv("DISPLAY");
  const bool has_wayland = wayland && *wayland;
  const bool has_x11 = x11 && *x11;
  if (!has_wayland && !has_x11) return "none named (DISPLAY and WAYLAND_DISPLAY are unset)";
  if (has_wayland && has_x11) return std::string(wayland) + " or " + x11;
  return has_wayland ? wayland : x11;
}

}  // namespace

Result<GtkApplication*> init_toolkit() {
  // The window class follows the program name; fixing it keeps a renamed copy or a symlink
  // matching the desktop entry's StartupWMClass ("Tavolo").
  g_set_prgname("tavolo");
  if (!gtk_init_check(nullptr, nullptr)) {
    // gtk_init_check is silent where gtk_init would warn; the user still learns which display failed.
    g_log("Gtk", G_LOG_LEVEL_WARNING, "cannot open display: %s", displays_tried().c_str());
    return fail("Failed to initialize GTK");
  }
  // Held for the life of the process; the run loop takes it again and gives its hold back at exit.
  if (!g_main_context_acquire(g_main_context_default())) {
    return fail("Failed to acquire ownership of main context, already acquired by another thread");
  }
  return gtk_application_new(nullptr, G_APPLICATION_NON_UNIQUE);
}

void load_settings_backend() {
  // GIO keeps the default backend for the life of the process; this reference is ours.
  g_object_unref(g_settings_backend_get_default());
}

}  // namespace tavolo::desktop
