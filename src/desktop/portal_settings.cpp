// SPDX-License-Identifier: MIT
// libdbus plumbing for the desktop portal's Settings interface: private connections and
// the reading of variant-wrapped values.
#include "desktop/portal_settings.h"

namespace tavolo::desktop::portal {

PrivateConnection open_private_session_bus() {
  DBusError error;
  dbus_error_init(&error);
  DBusConnection* raw = dbus_bus_get_private(DBUS_BUS_SESSION, &error);
  dbus_error_free(&error);
  if (raw == nullptr) return nullptr;
  dbus_connection_set_exit_on_disconnect(raw, FALSE);
  return PrivateConnection(raw);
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
