// SPDX-License-Identifier: MIT
// The single-instance service's names on the session bus: the well-known bus name and the
// object path, both derived from the application identifier. Every copy of the program
// derives the same pair, which is how a second copy finds the first. Pure: no bus I/O.
#pragma once

#include <string>
#include <string_view>

#include "base/result.h"

namespace tavolo::single_instance {

inline constexpr std::string_view kInterfaceName = "org.SingleInstance.DBus";
inline constexpr std::string_view kMethodName = "ExecuteCallback";

struct ServiceNames {
  std::string bus_name;     // "a.b-c.SingleInstance"
  std::string object_path;  // "/a/b_c/SingleInstance"
};

// The identifier plus ".SingleInstance", and the object path made from that name.
// Fails when either is not valid on the bus (the identifier is fixed at build time, so
// this only fails for a malformed build).
[[nodiscard]] Result<ServiceNames> service_names(std::string_view identifier);

// The object path for a bus name: "." becomes "/", then "-" becomes "_", then a leading
// "/" is added when missing. Not validated.
std::string object_path_for(std::string_view bus_name);

}  // namespace tavolo::single_instance
