// SPDX-License-Identifier: MIT
// Finds the accessibility bus for the toolkit's bridge, within a time limit.
#include "desktop/accessibility_bus.h"

#include <cstdlib>

namespace tavolo::desktop {
namespace {

// Calls a method without arguments; false when it had no answer within the limit (an error
// is an answer). `reply` is the reply, or nullptr.
bool answered(GDBusConnection* bus, const char* name, const char* path, const char* interface,
              const char* method, std::chrono::milliseconds limit, GVariant** reply) {
  GError* error = nullptr;
  *reply =
      g_dbus_connection_call_sync(bus, name, path, interface, method, nullptr, G_VARIANT_TYPE("(s)"),
                                  G_DBUS_CALL_FLAGS_NONE, static_cast<int>(limit.count()), nullptr, &error);
  const bool timed_out = error != nullptr && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT);
  if (error != nullptr) g_error_free(error);
  return !timed_out;
}

}  // namespace

AccessibilityBus export_accessibility_bus_address(GDBusConnection* session_bus,
                                                  std::chrono::milliseconds limit) {
  const char* set = g_getenv("AT_SPI_BUS_ADDRESS");
  const char* no_bridge = g_getenv("NO_AT_BRIDGE");
  // The bridge's own rule: NO_AT_BRIDGE read as a number, 1 turns it off.
  if (session_bus == nullptr || (set != nullptr && *set != '\0') || (no_bridge && std::atoi(no_bridge) == 1))
    return AccessibilityBus::Untouched;
  GVariant* reply = nullptr;
  if (!answered(session_bus, "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress", limit, &reply)) {
    // The accessibility service may be slow to start; the bus itself answers at once if it can.
    GVariant* id = nullptr;
    if (!answered(session_bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                  "GetId", limit, &id))
      return AccessibilityBus::Unanswered;
    if (id != nullptr) g_variant_unref(id);
    return AccessibilityBus::Untouched;
  }
  if (reply == nullptr) return AccessibilityBus::Untouched;  // no accessibility service
  const char* address = nullptr;
  g_variant_get(reply, "(&s)", &address);
  const bool exported = *address != '\0' && g_setenv("AT_SPI_BUS_ADDRESS", address, TRUE);
  g_variant_unref(reply);
  return exported ? AccessibilityBus::Exported : AccessibilityBus::Untouched;
}

}  // namespace tavolo::desktop
