// SPDX-License-Identifier: MIT
// GLib's shared session-bus connection (g_bus_get), which the toolkit application, the
// toolkit and the engine all take, raises SIGTERM in the process when the bus goes away.
// Losing the bus must only end what uses it (the single-instance service, the theme's
// change watch, the toolkit's portal calls), not the program with its window.
#pragma once

#include <gio/gio.h>

#include "base/glib_owners.h"

namespace tavolo::desktop {

// Takes the shared connection (at session_bus_address(), which the environment carries)
// and turns its exit-on-close off. Keep the result for the life of the process: GLib
// hands every later caller this same connection only while someone holds it. nullptr
// without a bus. Main thread, before the toolkit application registers.
[[nodiscard]] GObjectPtr<GDBusConnection> hold_shared_session_bus();

}  // namespace tavolo::desktop
