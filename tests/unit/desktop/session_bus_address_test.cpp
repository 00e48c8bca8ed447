// SPDX-License-Identifier: MIT
// The session bus address rule.
#include "desktop/session_bus_address.h"

#include <gtest/gtest.h>

#include <map>

namespace tavolo::desktop {
namespace {

// Resolves the address from made-up environments, with a lookup function in place of the process's
// own variables. DBUS_SESSION_BUS_ADDRESS comes first, then XDG_RUNTIME_DIR, then /run/user with
// the number passed in; a value that is not UTF-8 is passed over as if unset.
TEST(SessionBusAddress, ResolvedFromEnvironment) {
  // The bytes 0xFF and 0xFE occur in no UTF-8 text.
  const std::string not_utf8 = "/tmp/\xff\xfe";
  struct Case {
    const char* name;
    std::map<std::string, std::string> environment;
    std::string address;
  };
  // Only the directory is escaped, byte by byte: "ç" is C3 A7 in UTF-8 and becomes %C3%A7. A
  // literal '%' becomes %25, or it would read as an escape.
  const Case cases[] = {
      {"bus address wins",
       {{"DBUS_SESSION_BUS_ADDRESS", "unix:abstract=x"}, {"XDG_RUNTIME_DIR", "/r"}},
       "unix:abstract=x"},
      {"bus address taken unchanged",
       {{"DBUS_SESSION_BUS_ADDRESS", " not parsed here "}},
       " not parsed here "},
      {"runtime directory", {{"XDG_RUNTIME_DIR", "/run/user/77"}}, "unix:path=/run/user/77/bus"},
      {"bus address not UTF-8",
       {{"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + not_utf8}, {"XDG_RUNTIME_DIR", "/r"}},
       "unix:path=/r/bus"},
      {"nothing set", {}, "unix:path=/run/user/1234/bus"},
      {"runtime directory not UTF-8", {{"XDG_RUNTIME_DIR", not_utf8}}, "unix:path=/run/user/1234/bus"},
      // Address syntax: these characters would otherwise end the value or start a new key.
      {"runtime directory escaped",
       {{"XDG_RUNTIME_DIR", "/tmp/a b,c=d;e%"}},
       "unix:path=/tmp/a%20b%2Cc%3Dd%3Be%25/bus"},
      {"UTF-8 runtime directory escaped", {{"XDG_RUNTIME_DIR", "/tmp/ç"}}, "unix:path=/tmp/%C3%A7/bus"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // An unset name yields nullopt, which keeps it apart from one set to an empty text.
    const auto lookup = [&](const char* name) -> std::optional<std::string> {
      const auto found = c.environment.find(name);
      return found == c.environment.end() ? std::nullopt : std::optional(found->second);
    };
    EXPECT_EQ(session_bus_address(lookup, 1234), c.address);
  }
}

}  // namespace
}  // namespace tavolo::desktop
