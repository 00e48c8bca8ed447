// SPDX-License-Identifier: MIT
// Where the session bus is: the one address every session-bus connection of the process
// tree uses (the single-instance claim and hand-over, the portal read and watch, and,
// through the environment, the toolkit's and the engine's own lookups). Pure apart from
// reading and writing the environment in the overloads without parameters.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include <sys/types.h>

namespace tavolo::desktop {

// Returns the raw bytes of an environment variable, or nothing when it is unset.
using EnvironmentLookup = std::function<std::optional<std::string>(const char* name)>;

// DBUS_SESSION_BUS_ADDRESS when set and valid UTF-8; otherwise "unix:path=" + the
// directory + "/bus", the directory being XDG_RUNTIME_DIR when set and valid UTF-8, else
// "/run/user/<effective uid>". The socket path is escaped as D-Bus addresses require.
std::string session_bus_address(const EnvironmentLookup& environment, uid_t effective_uid);

// The same rule over this process's environment.
std::string session_bus_address();

// Writes the rule's answer into DBUS_SESSION_BUS_ADDRESS when the variable does not already
// say it. Without the variable, libdbus and GLib look for a bus by rules of their own and,
// finding none, autolaunch a bus daemon that outlives the program; with it they connect
// where the rule says or nowhere. Child processes inherit it. Call before any thread starts:
// from then on the variable exists, and SessionBus only ever replaces its value.
void export_session_bus_address();

// What DBUS_SESSION_BUS_ADDRESS says once the session bus has been found not to answer
// (session_bus.h): an address of no transport, which GLib and libdbus refuse at once, and
// without a word.
inline constexpr const char* kNoSessionBus = "disabled:";

}  // namespace tavolo::desktop
