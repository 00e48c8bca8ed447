// SPDX-License-Identifier: MIT
// Derives and validates the single-instance bus name and object path.
#include "single_instance/service_names.h"

#include <gio/gio.h>

#include <algorithm>

namespace tavolo::single_instance {

std::string object_path_for(std::string_view bus_name) {
  std::string path(bus_name);
  std::ranges::replace(path, '.', '/');
  std::ranges::replace(path, '-', '_');
  if (path.empty() || path.front() != '/') path.insert(path.begin(), '/');
  return path;
}

Result<ServiceNames> service_names(std::string_view identifier) {
  ServiceNames names;
  names.bus_name = std::string(identifier) + ".SingleInstance";
  names.object_path = object_path_for(names.bus_name);
  // g_dbus_is_name accepts unique names too; a well-known name must not start with ':'.
  if (!g_dbus_is_name(names.bus_name.c_str()) || g_dbus_is_unique_name(names.bus_name.c_str())) {
    return fail("the application identifier \"" + std::string(identifier) +
                "\" does not make a valid D-Bus name: " + names.bus_name);
  }
  if (!g_variant_is_object_path(names.object_path.c_str())) {
    return fail("the application identifier \"" + std::string(identifier) +
                "\" does not make a valid D-Bus object path: " + names.object_path);
  }
  return names;
}

}  // namespace tavolo::single_instance
