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
// where the rule says or nowhere. Child processes inherit it. Call before any thread starts.
void export_session_bus_address();

// What DBUS_SESSION_BUS_ADDRESS says once the session bus has been found not to answer: an
// address of no transport, which GLib and libdbus refuse at once, and without a word.
inline constexpr const char* kNoSessionBus = "disabled:";

// For a session bus that takes connections and never answers (a stopped daemon, a hung
// socket): everything else that asks it (the toolkit's accessibility bridge, GLib's shared
// connection, which has no time limit at all, the portal, the engine's helper processes)
// would wait on it for 25 s each, or for ever. Points the process tree at kNoSessionBus, so
// each of them finds no bus at once, as in a session without one. Call while no other thread
// reads the environment.
void forget_unanswering_session_bus();

// For a bus that was given up at launch and has answered since (it was slow, not stopped):
// points the process tree back at `address`, so that the shared connection and the helper
// processes started from now on find it. The variable exists by then, and replacing the value
// of one that exists only swaps a pointer in the environment, whose old value the C library
// keeps: a getenv on another thread sees the old address or the new one. Main thread.
void recall_session_bus(const std::string& address);

}  // namespace tavolo::desktop
