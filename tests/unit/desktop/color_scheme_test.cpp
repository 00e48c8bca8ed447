// SPDX-License-Identifier: MIT
// The portal's colour scheme on a private bus: what each reply means, how long a missing
// or silent portal costs, and which change signals reach the callback, on which thread.
#include "desktop/color_scheme.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <thread>
#include <vector>

#include "desktop/color_scheme_watch.h"
#include "session_bus_fixture.h"
#include "support/main_loop_wait.h"
#include "support/silent_socket.h"

using namespace tavolo::desktop;
using namespace tavolo::desktop::bus_fixture;
using tavolo::testing::spin_until;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

const char* name(std::optional<ColorScheme> scheme) {
  if (!scheme) return "undetermined";
  return *scheme == ColorScheme::Dark ? "dark" : "light";
}

}  // namespace

TEST(PortalColorScheme, ReplyDecidesTheme) {
  struct Case {
    uint32_t value;
    const char* shape;
    std::optional<ColorScheme> expected;
  };
  const Case cases[] = {
      {1, "double", ColorScheme::Dark},  {0, "double", ColorScheme::Light}, {2, "double", ColorScheme::Light},
      {7, "double", ColorScheme::Light}, {1, "single", std::nullopt},  // v(u) instead of v(v(u))
      {1, "string", std::nullopt},                                     // v(v(s))
  };
  PrivateSessionBus bus;
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.value << " as " << c.shape);
    FakePortal portal(c.value, c.shape);
    EXPECT_STREQ(name(read_portal_color_scheme()), name(c.expected));
  }
}

TEST(PortalColorScheme, NoBusOrNoPortalIsUndeterminedAtOnce) {
  {
    PrivateSessionBus bus;  // nobody owns the portal's name
    const auto start = Clock::now();
    EXPECT_EQ(read_portal_color_scheme(), std::nullopt);
    EXPECT_LT(Clock::now() - start, 1s);
  }
  setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/tavolo-test-bus", 1);
  const auto start = Clock::now();
  EXPECT_EQ(read_portal_color_scheme(), std::nullopt);
  EXPECT_LT(Clock::now() - start, 1s);
  EXPECT_EQ(ColorSchemeWatch::start([](ColorScheme) {}), nullptr);
  unsetenv("DBUS_SESSION_BUS_ADDRESS");
}

// A bus that takes the connection and never answers its handshake: libdbus alone would wait
// for ever; the read and the watch each give up after the bus's answer limit.
TEST(PortalColorScheme, ABusThatNeverAnswersIsGivenUpWithinItsAnswerLimit) {
  const tavolo::testing::SilentSocket silent;
  setenv("DBUS_SESSION_BUS_ADDRESS", silent.address().c_str(), 1);
  for (const bool watch : {false, true}) {
    SCOPED_TRACE(watch ? "watch" : "read");
    const auto start = Clock::now();
    if (watch)
      EXPECT_EQ(ColorSchemeWatch::start([](ColorScheme) {}), nullptr);
    else
      EXPECT_EQ(read_portal_color_scheme(), std::nullopt);
    const auto waited = Clock::now() - start;
    EXPECT_GE(waited, 1900ms);
    EXPECT_LT(waited, 4s);
  }
  unsetenv("DBUS_SESSION_BUS_ADDRESS");
}

TEST(PortalColorScheme, SilentPortalGivesUpAfterFiveSeconds) {
  PrivateSessionBus bus;
  FakePortal portal(1, "silent");
  const auto start = Clock::now();
  EXPECT_EQ(read_portal_color_scheme(), std::nullopt);
  const auto waited = Clock::now() - start;
  EXPECT_GE(waited, 4900ms);
  EXPECT_LT(waited, 7s);
}

TEST(ColorSchemeWatch, ReportsChangesOnTheMainContextThread) {
  PrivateSessionBus bus;
  FakePortal portal(0);
  std::vector<ColorScheme> seen;
  std::vector<std::thread::id> threads;
  auto watch = ColorSchemeWatch::start([&](ColorScheme scheme) {
    seen.push_back(scheme);
    threads.push_back(std::this_thread::get_id());
  });
  ASSERT_NE(watch, nullptr);

  portal.emit("org.freedesktop.appearance", "color-scheme", "<uint32 1>");
  portal.emit("org.freedesktop.appearance", "color-scheme", "<uint32 2>");
  ASSERT_TRUE(spin_until([&] { return seen.size() == 2; }, 3s));
  EXPECT_EQ(seen, (std::vector{ColorScheme::Dark, ColorScheme::Light}));
  for (const auto& id : threads) EXPECT_EQ(id, std::this_thread::get_id());

  // Once the watch is gone its connection is closed and nothing of it is left on the loop.
  watch.reset();
  portal.emit("org.freedesktop.appearance", "color-scheme", "<uint32 1>");
  for (int i = 0; i < 20; ++i) g_main_context_iteration(nullptr, FALSE);
  EXPECT_EQ(seen.size(), 2u);
}

TEST(ColorSchemeWatch, IgnoresOtherSettingsMalformedValuesAndOtherSenders) {
  PrivateSessionBus bus;
  FakePortal portal(0);
  std::vector<ColorScheme> seen;
  auto watch = ColorSchemeWatch::start([&](ColorScheme scheme) { seen.push_back(scheme); });
  ASSERT_NE(watch, nullptr);

  struct Ignored {
    const char* name_space;
    const char* key;
    const char* value;
  };
  const Ignored ignored[] = {
      {"org.freedesktop.appearance", "accent-color", "<(0.1, 0.2, 0.3)>"},
      {"org.freedesktop.appearance", "contrast", "<uint32 1>"},
      {"org.gnome.desktop.interface", "color-scheme", "<uint32 1>"},
      {"org.freedesktop.appearance", "color-scheme", "<'prefer-dark'>"},
      {"org.freedesktop.appearance", "color-scheme", "<int32 1>"},
      {"org.freedesktop.appearance", "color-scheme", "<<uint32 1>>"},
  };
  for (const auto& s : ignored) portal.emit(s.name_space, s.key, s.value);

  // The same signal from a program that is not the portal.
  GError* error = nullptr;
  GDBusConnection* other = g_dbus_connection_new_for_address_sync(
      bus.address().c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &error);
  ASSERT_NE(other, nullptr) << error->message;
  g_dbus_connection_emit_signal(
      other, nullptr, "/org/freedesktop/portal/desktop", "org.freedesktop.portal.Settings", "SettingChanged",
      g_variant_new("(ssv)", "org.freedesktop.appearance", "color-scheme", g_variant_new_uint32(1)), nullptr);
  g_dbus_connection_flush_sync(other, nullptr, nullptr);

  // A valid change sent last: once it arrives, everything before it has been seen.
  portal.emit("org.freedesktop.appearance", "color-scheme", "<uint32 0>");
  ASSERT_TRUE(spin_until([&] { return !seen.empty(); }, 3s));
  for (int i = 0; i < 20; ++i) g_main_context_iteration(nullptr, FALSE);
  EXPECT_EQ(seen, (std::vector{ColorScheme::Light}));
  g_object_unref(other);
}
