// SPDX-License-Identifier: MIT
// Connects a toolkit window's signals to the shell: close requests and destruction go to the
// close flow; minimised state is recorded; focus, geometry and scale changes become window
// events in device pixels. Main thread only.
#pragma once

#include <gtk/gtk.h>

#include "shell/app.h"

namespace tavolo::shell {

class ShellApp;

void connect_window_signals(ShellApp& app, WindowId id, GtkWindow* window);

}  // namespace tavolo::shell
