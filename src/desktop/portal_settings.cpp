// SPDX-License-Identifier: MIT
// libdbus plumbing for the desktop portal's Settings interface: private connections and
// the reading of variant-wrapped values.
#include "desktop/portal_settings.h"

#include "desktop/session_bus_address.h"

namespace tavolo::desktop::portal {

PrivateConnection open_private_session_bus() {
  // Not dbus_bus_get_private: without DBUS_SESSION_BUS_ADDRESS, libdbus would look for the
  // bus by its own rule and autolaunch a bus daemon when it finds none.
  DBusError error;
  dbus_error_init(&error);
  PrivateConnection connection(dbus_connection_open_private(session_bus_address().c_str(), &error));
  if (connection) dbus_connection_set_exit_on_disconnect(connection.get(), FALSE);
  const bool registered = connection && dbus_bus_register(connection.get(), &error);
  dbus_error_free(&error);
  return registered ? std::move(connection) : nullptr;
}

std::optional<uint32_t> read_wrapped_uint32(DBusMessageIter* iter, int depth) {
  DBusMessageIter current = *iter;
  for (int i = 0; i < depth; ++i) {
    if (dbus_message_iter_get_arg_type(&current) != DBUS_TYPE_VARIANT) return std::nullopt;
    DBusMessageIter inner;
    dbus_message_iter_recurse(&current, &inner);
    current = inner;
  }
  if (dbus_message_iter_get_arg_type(&current) != DBUS_TYPE_UINT32) return std::nullopt;
  dbus_uint32_t value = 0;
  dbus_message_iter_get_basic(&current, &value);
  return value;
}

}  // namespace tavolo::desktop::portal
