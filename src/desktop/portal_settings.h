// SPDX-License-Identifier: MIT
// The desktop portal's Settings names and the libdbus plumbing shared by the one-off
// read and the change watch. Private to src/desktop: it exposes libdbus types.
#pragma once

#include <dbus/dbus.h>

#include <cstdint>
#include <memory>
#include <optional>

#include "desktop/bus_wait.h"

namespace tavolo::desktop::portal {

inline constexpr const char* kDestination = "org.freedesktop.portal.Desktop";
inline constexpr const char* kObjectPath = "/org/freedesktop/portal/desktop";
inline constexpr const char* kSettingsInterface = "org.freedesktop.portal.Settings";
inline constexpr const char* kAppearanceNamespace = "org.freedesktop.appearance";
inline constexpr const char* kColorSchemeKey = "color-scheme";

// A private connection: closed, then unreferenced.
struct PrivateConnectionClose {
  void operator()(DBusConnection* connection) const {
    dbus_connection_close(connection);
    dbus_connection_unref(connection);
  }
};
using PrivateConnection = std::unique_ptr<DBusConnection, PrivateConnectionClose>;

struct MessageUnref {
  void operator()(DBusMessage* message) const { dbus_message_unref(message); }
};
using MessagePtr = std::unique_ptr<DBusMessage, MessageUnref>;

// A fresh private connection to the session bus at session_bus_address(), registered with
// the bus, that never ends the process when the bus goes away. nullptr when the bus is
// unreachable or does not finish the handshake and the greeting within `deadline` (libdbus
// itself would wait for the handshake without any limit); never autolaunches one.
PrivateConnection open_private_session_bus(BusDeadline deadline = BusDeadline::within_answer_limit());

// Sends `call` and blocks for its reply until `deadline` (libdbus's own limit is 25 s); the
// reply, or nullptr for an error or no answer in time. The libdbus side of every wait.
MessagePtr send_within(DBusConnection* connection, DBusMessage* call, BusDeadline deadline);

// Calls a method of the bus itself (org.freedesktop.DBus) with one string argument, waiting
// at most kBusAnswerLimit; the reply, or nullptr for an error or no answer in time.
MessagePtr call_bus(DBusConnection* connection, const char* method, const char* argument,
                    BusDeadline deadline = BusDeadline::within_answer_limit());

// Reads one variant from `iter` and returns the uint32 inside it, unwrapping `depth`
// variants in total; nullopt for any other shape.
std::optional<uint32_t> read_wrapped_uint32(DBusMessageIter* iter, int depth);

}  // namespace tavolo::desktop::portal
