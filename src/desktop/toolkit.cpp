// SPDX-License-Identifier: MIT
// GTK start-up and the toolkit application.
#include "desktop/toolkit.h"

#define G_SETTINGS_ENABLE_BACKEND
#include <gio/gsettingsbackend.h>

namespace tavolo::desktop {

Result<GtkApplication*> init_toolkit() {
  // The window class follows the program name; fixing it keeps a renamed copy or a symlink
  // matching the desktop entry's StartupWMClass ("Tavolo").
  g_set_prgname("tavolo");
  if (!gtk_init_check(nullptr, nullptr)) {
    // gtk_init_check is silent where gtk_init would warn; the user still learns which display failed.
    const char* display = gdk_get_display_arg_name();
    g_log("Gtk", G_LOG_LEVEL_WARNING, "cannot open display: %s", display ? display : "");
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
