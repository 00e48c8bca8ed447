// SPDX-License-Identifier: MIT
// A private session bus per test (GIO's GTestDBus runs a dbus-daemon of its own and points
// DBUS_SESSION_BUS_ADDRESS at it), and small client helpers for talking to it.
#pragma once

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "base/glib_owners.h"

namespace tavolo::testing {

class PrivateBus : public ::testing::Test {
 protected:
  void SetUp() override {
    bus_ = g_test_dbus_new(G_TEST_DBUS_NONE);
    g_test_dbus_up(bus_);
    address_ = g_test_dbus_get_bus_address(bus_);
  }
  void TearDown() override {
    g_test_dbus_down(bus_);
    g_object_unref(bus_);
  }

  GObjectPtr<GDBusConnection> connect() const {
    GObjectPtr<GDBusConnection> connection(g_dbus_connection_new_for_address_sync(
        address_.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr));
    EXPECT_TRUE(connection) << "cannot connect to the private bus";
    return connection;
  }

  struct Reply {
    GVariantPtr body;   // empty on an error reply
    std::string error;  // the D-Bus error name, when there is one
  };

  // Calls a method and waits; `parameters` is floating or nullptr.
  static Reply call(GDBusConnection* connection, const char* destination, const char* path,
                    const char* interface, const char* member, GVariant* parameters) {
    Reply reply;
    GError* raw = nullptr;
    reply.body.reset(g_dbus_connection_call_sync(connection, destination, path, interface, member, parameters,
                                                 nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &raw));
    if (raw) {
      GErrorPtr error(raw);
      GMallocPtr<char> name(g_dbus_error_get_remote_error(error.get()));
      reply.error = name ? name.get() : std::string("(local) ") + error->message;
    }
    return reply;
  }

  GTestDBus* bus_ = nullptr;
  std::string address_;
};

}  // namespace tavolo::testing
