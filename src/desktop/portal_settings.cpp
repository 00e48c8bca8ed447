// SPDX-License-Identifier: MIT
// libdbus plumbing for the desktop portal's Settings interface: private connections and
// the reading of variant-wrapped values.
#include "desktop/portal_settings.h"

#include "desktop/session_bus_address.h"

namespace tavolo::desktop::portal {

MessagePtr send_within(DBusConnection* connection, DBusMessage* call, BusDeadline deadline) {
  const int timeout = deadline.timeout_ms();
  if (timeout == 0) return nullptr;
  DBusError error;
  dbus_error_init(&error);
  MessagePtr reply(dbus_connection_send_with_reply_and_block(connection, call, timeout, &error));
  dbus_error_free(&error);
  return reply;
}

MessagePtr call_bus(DBusConnection* connection, const char* method, const char* argument,
                    BusDeadline deadline) {
  MessagePtr call(
      dbus_message_new_method_call(DBUS_SERVICE_DBUS, DBUS_PATH_DBUS, DBUS_INTERFACE_DBUS, method));
  if (!call ||
      (argument && !dbus_message_append_args(call.get(), DBUS_TYPE_STRING, &argument, DBUS_TYPE_INVALID)))
    return nullptr;
  return send_within(connection, call.get(), deadline);
}

PrivateConnection open_private_session_bus(BusDeadline deadline) {
  // Not dbus_bus_get_private: without DBUS_SESSION_BUS_ADDRESS, libdbus would look for the
  // bus by its own rule and autolaunch a bus daemon when it finds none.
  DBusError error;
  dbus_error_init(&error);
  PrivateConnection connection(dbus_connection_open_private(session_bus_address().c_str(), &error));
  dbus_error_free(&error);
  if (!connection) return nullptr;
  dbus_connection_set_exit_on_disconnect(connection.get(), FALSE);
  // The handshake, driven here within the deadline (dbus_bus_register would wait on it for
  // ever), then the greeting that dbus_bus_register would make.
  while (!dbus_connection_get_is_authenticated(connection.get())) {
    const int left = deadline.timeout_ms();
    if (left == 0 || !dbus_connection_read_write(connection.get(), left)) return nullptr;
  }
  const MessagePtr hello = call_bus(connection.get(), "Hello", nullptr, deadline);
  const char* unique_name = nullptr;
  if (!hello ||
      !dbus_message_get_args(hello.get(), nullptr, DBUS_TYPE_STRING, &unique_name, DBUS_TYPE_INVALID) ||
      !dbus_bus_set_unique_name(connection.get(), unique_name)) {
    return nullptr;
  }
  return connection;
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
