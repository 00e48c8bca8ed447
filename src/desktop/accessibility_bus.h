// SPDX-License-Identifier: MIT
// Where the accessibility bus is. The toolkit's accessibility bridge asks the session bus
// for it at start-up over a connection of its own whose handshake has no time limit, so a
// session bus that stopped answering a moment earlier would hold the toolkit's start for
// ever. Asked here instead, within the answer limit, over GLib's shared connection, and handed
// to the bridge through AT_SPI_BUS_ADDRESS, which it reads before it would ask the session bus.
// Used by SessionBus alone, which says when the environment may be written (session_bus.h).
#pragma once

#include <gio/gio.h>

namespace tavolo::desktop {

enum class AccessibilityBus {
  Exported,    // AT_SPI_BUS_ADDRESS now says where it is
  Untouched,   // already set, the bridge is off (NO_AT_BRIDGE=1), an error, or a slow service
  Unanswered,  // the session bus itself did not answer within the limit
};

// Asks the session bus's accessibility service for the address and exports it, waiting at
// most kBusAnswerLimit for the service and, when it is slow, as long again for the bus itself.
AccessibilityBus export_accessibility_bus_address(GDBusConnection* session_bus);

}  // namespace tavolo::desktop
