// SPDX-License-Identifier: MIT
// Puts the application's default window icon (straight-alpha RGBA, 8 bits per channel) on a
// toolkit window. Main thread only.
#pragma once

#include <gtk/gtk.h>

#include "content/app_context.h"

namespace tavolo::desktop {

// Does nothing for an empty or inconsistent icon.
void set_window_icon(GtkWindow* window, const content::WindowIcon& icon);

}  // namespace tavolo::desktop
