// SPDX-License-Identifier: MIT
// Starts the windowing toolkit once per process, on the main thread: GTK, ownership of the
// default main context, and the toolkit application (no application identifier, so the
// toolkit never treats this process as a remote copy of another).
#pragma once

#include <gtk/gtk.h>

#include <string>

#include "base/result.h"

namespace tavolo::desktop {

// The error's message carries "Failed to initialize GTK" when no display is reachable, or
// the main-context ownership failure; standard error is first told which displays were tried
// (displays_tried). The application is owned by the caller (one reference).
[[nodiscard]] Result<GtkApplication*> init_toolkit();

// The environment the toolkit reads to choose its display; nullptr where a variable is unset.
struct DisplayEnvironment {
  const char* backends = nullptr;  // GDK_BACKEND: a comma list of backend names, "*" for all
  const char* wayland = nullptr;   // WAYLAND_DISPLAY
  const char* x11 = nullptr;       // DISPLAY
  const char* broadway = nullptr;  // BROADWAY_DISPLAY
};

// The displays the toolkit tries, in its order, for the warning when none opens: the backends
// GDK_BACKEND names (unset or "*": each one built in, Wayland before X11 before Broadway), each
// with the display its variable names. When none is named, which variables are unset; when
// GDK_BACKEND is set, it is shown, since it keeps the toolkit from the other displays.
std::string displays_tried(const DisplayEnvironment& environment);

// Creates the process's default settings backend, loading its GIO module (dconf's, where
// installed). GTK asks for it while it builds the first window; made beforehand, on any
// thread, that load never waits behind a long library load elsewhere in the process, which
// holds the dynamic loader's lock throughout. Touches no display and no bus.
void load_settings_backend();

}  // namespace tavolo::desktop
