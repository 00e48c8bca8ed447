// SPDX-License-Identifier: MIT
// GLib's shared session-bus connection (g_bus_get), which the toolkit application, the
// toolkit and the engine all take, raises SIGTERM in the process when the bus goes away, and
// its handshake waits on the bus without any time limit. Losing the bus must only end what
// uses it (the single-instance service, the theme's change watch, the toolkit's portal
// calls), not the program with its window, and a bus that stops answering must not hold the
// launch.
#pragma once

#include <gio/gio.h>

#include <chrono>

#include "base/glib_owners.h"

namespace tavolo::desktop {

struct SharedSessionBus {
  GObjectPtr<GDBusConnection> connection;  // nullptr without a bus
  bool unanswered = false;                 // the bus took the connection but did not answer in time
};

// Takes the shared connection (at session_bus_address(), which the environment carries) and
// turns its exit-on-close off. Keep the connection for the life of the process: GLib hands
// every later caller this same connection only while someone holds it. The handshake is
// given `limit` and then cancelled, so GLib forgets the half-made connection; its greeting
// call, which GLib does not let be cancelled, ends on a thread of its own within GLib's 25 s
// call limit. Before the toolkit application registers, while no other thread asks GLib for
// the bus.
[[nodiscard]] SharedSessionBus hold_shared_session_bus(std::chrono::milliseconds limit);

}  // namespace tavolo::desktop
