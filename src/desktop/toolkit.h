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

}  // namespace tavolo::desktop
