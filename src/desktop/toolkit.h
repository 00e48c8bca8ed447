// SPDX-License-Identifier: MIT
// Starts the windowing toolkit once per process, on the main thread: GTK, ownership of the
// default main context, and the toolkit application (no application identifier, so the
// toolkit never treats this process as a remote copy of another).
#pragma once

#include <gtk/gtk.h>

#include "base/result.h"

namespace tavolo::desktop {

// The error's message carries "Failed to initialize GTK" when no display is reachable, or
// the main-context ownership failure. The application is owned by the caller (one reference).
[[nodiscard]] Result<GtkApplication*> init_toolkit();

// Creates the process's default settings backend, loading its GIO module (dconf's, where
// installed). GTK asks for it while it builds the first window; made beforehand, on any
// thread, that load never waits behind a long library load elsewhere in the process, which
// holds the dynamic loader's lock throughout. Touches no display and no bus.
void load_settings_backend();

}  // namespace tavolo::desktop
