// SPDX-License-Identifier: MIT
// Resolves the session bus address from the environment, and puts it there for the rest
// of the process tree.
#include "desktop/session_bus_address.h"

#include <gio/gio.h>
#include <unistd.h>

#include "base/glib_owners.h"

namespace tavolo::desktop {
namespace {

std::optional<std::string> valid_text(const EnvironmentLookup& environment, const char* name) {
  auto value = environment(name);
  if (value && g_utf8_validate(value->data(), static_cast<gssize>(value->size()), nullptr)) return value;
  return std::nullopt;
}

}  // namespace

std::string session_bus_address(const EnvironmentLookup& environment, uid_t effective_uid) {
  if (auto address = valid_text(environment, "DBUS_SESSION_BUS_ADDRESS")) return *address;
  const std::string directory =
      valid_text(environment, "XDG_RUNTIME_DIR").value_or("/run/user/" + std::to_string(effective_uid));
  // A D-Bus address escapes its values: a directory holding ',', ';', '=' or '%' would
  // otherwise name another socket. Ordinary paths come out unchanged.
  GMallocPtr<char> path(g_dbus_address_escape_value((directory + "/bus").c_str()));
  return std::string("unix:path=") + path.get();
}

std::string session_bus_address() {
  return session_bus_address(
      [](const char* name) -> std::optional<std::string> {
        const char* value = g_getenv(name);
        return value ? std::optional<std::string>(value) : std::nullopt;
      },
      geteuid());
}

void export_session_bus_address() {
  const char* current = g_getenv("DBUS_SESSION_BUS_ADDRESS");
  const std::string address = session_bus_address();
  if (current == nullptr || address != current) g_setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), TRUE);
}

}  // namespace tavolo::desktop
