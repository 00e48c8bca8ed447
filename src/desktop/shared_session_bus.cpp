// SPDX-License-Identifier: MIT
// Keeps GLib's shared session-bus connection from ending the process.
#include "desktop/shared_session_bus.h"

namespace tavolo::desktop {

GObjectPtr<GDBusConnection> hold_shared_session_bus() {
  GObjectPtr<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
  if (bus) g_dbus_connection_set_exit_on_close(bus.get(), FALSE);
  return bus;
}

}  // namespace tavolo::desktop
