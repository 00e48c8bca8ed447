// SPDX-License-Identifier: MIT
// Finds the accessibility bus for the toolkit's bridge, within the answer limit.
#include "desktop/accessibility_bus.h"

#include <cstdlib>

#include "desktop/bus_wait.h"

namespace tavolo::desktop {

AccessibilityBus export_accessibility_bus_address(GDBusConnection* session_bus) {
  const char* set = g_getenv("AT_SPI_BUS_ADDRESS");
  const char* no_bridge = g_getenv("NO_AT_BRIDGE");
  // The bridge's own rule: NO_AT_BRIDGE read as a number, 1 turns it off.
  if (session_bus == nullptr || (set != nullptr && *set != '\0') || (no_bridge && std::atoi(no_bridge) == 1))
    return AccessibilityBus::Untouched;
  const BusReply reply =
      call_within(session_bus, "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress", nullptr,
                  G_VARIANT_TYPE("(s)"), BusDeadline::within_answer_limit());
  if (reply.timed_out) {
    // The accessibility service may be slow to start; the bus itself answers at once if it can.
    const BusReply id =
        call_within(session_bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                    "GetId", nullptr, G_VARIANT_TYPE("(s)"), BusDeadline::within_answer_limit());
    return id.timed_out ? AccessibilityBus::Unanswered : AccessibilityBus::Untouched;
  }
  if (!reply.value) return AccessibilityBus::Untouched;  // no accessibility service
  const char* address = nullptr;
  g_variant_get(reply.value.get(), "(&s)", &address);
  return *address != '\0' && g_setenv("AT_SPI_BUS_ADDRESS", address, TRUE) ? AccessibilityBus::Exported
                                                                           : AccessibilityBus::Untouched;
}

}  // namespace tavolo::desktop
