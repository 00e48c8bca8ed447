// SPDX-License-Identifier: MIT
// Where the session bus is: the address every copy connects to, for the name claim and
// for the hand-over. Pure apart from reading the environment in session_bus_address().
#pragma once

#include <functional>
#include <optional>
#include <string>

#include <sys/types.h>

namespace tavolo::single_instance {

// Returns the raw bytes of an environment variable, or nothing when it is unset.
using EnvironmentLookup = std::function<std::optional<std::string>(const char* name)>;

// DBUS_SESSION_BUS_ADDRESS when set and valid UTF-8; otherwise "unix:path=" + the
// directory + "/bus", the directory being XDG_RUNTIME_DIR when set and valid UTF-8, else
// "/run/user/<effective uid>". The socket path is escaped as D-Bus addresses require.
std::string session_bus_address(const EnvironmentLookup& environment, uid_t effective_uid);

// The same rule over this process's environment.
std::string session_bus_address();

}  // namespace tavolo::single_instance
