// SPDX-License-Identifier: MIT
// Subscribes to the portal's "SettingChanged" and turns colour-scheme changes into calls
// on the main context. Only the portal's own broadcasts count: the match rule names the
// portal as sender (the bus enforces it) and signals sent to us directly are ignored, so
// another program on the session bus cannot flip the theme.
#include "desktop/color_scheme_watch.h"

#include <cstring>

#include "desktop/bus_main_loop_source.h"
#include "desktop/portal_settings.h"

namespace tavolo::desktop {

struct ColorSchemeWatch::Connection {
  Callback on_change;
  portal::PrivateConnection bus;
  bool filtering = false;
  std::unique_ptr<BusMainLoopSource> source;  // after `bus`: detached before it closes

  ~Connection() {
    source.reset();
    if (filtering) dbus_connection_remove_filter(bus.get(), on_message, this);
  }

  static DBusHandlerResult on_message(DBusConnection*, DBusMessage* message, void* data);
};

namespace {

constexpr const char* kMatchRule =
    "type='signal',sender='org.freedesktop.portal.Desktop',"
    "interface='org.freedesktop.portal.Settings',member='SettingChanged'";

// Namespace, key and a variant holding a uint32; nullopt for other settings or shapes.
std::optional<ColorScheme> color_scheme_change(DBusMessage* message) {
  if (!dbus_message_is_signal(message, portal::kSettingsInterface, "SettingChanged")) return std::nullopt;
  if (dbus_message_get_destination(message) != nullptr) return std::nullopt;  // unicast: not the broadcast
  if (!dbus_message_has_signature(message, "ssv")) return std::nullopt;
  DBusMessageIter args;
  if (!dbus_message_iter_init(message, &args)) return std::nullopt;
  const char* name_space = nullptr;
  dbus_message_iter_get_basic(&args, static_cast<void*>(&name_space));
  dbus_message_iter_next(&args);
  const char* key = nullptr;
  dbus_message_iter_get_basic(&args, static_cast<void*>(&key));
  dbus_message_iter_next(&args);
  if (std::strcmp(name_space, portal::kAppearanceNamespace) != 0 ||
      std::strcmp(key, portal::kColorSchemeKey) != 0) {
    return std::nullopt;
  }
  const std::optional<uint32_t> value = portal::read_wrapped_uint32(&args, 1);
  if (!value) return std::nullopt;
  return color_scheme_from_portal_value(*value);
}

}  // namespace

DBusHandlerResult ColorSchemeWatch::Connection::on_message(DBusConnection*, DBusMessage* message,
                                                           void* data) {
  if (const std::optional<ColorScheme> scheme = color_scheme_change(message)) {
    auto* self = static_cast<Connection*>(data);
    try {
      self->on_change(*scheme);
    } catch (...) {  // NOLINT(bugprone-empty-catch): nothing may unwind through libdbus
      // A failing theme change is dropped; the next change applies as usual.
    }
  }
  return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;  // other filters may want it too
}

std::unique_ptr<ColorSchemeWatch> ColorSchemeWatch::start(Callback on_change, GMainContext* context) {
  auto connection = std::make_unique<Connection>();
  connection->on_change = std::move(on_change);
  connection->bus = portal::open_private_session_bus();
  if (!connection->bus) return nullptr;

  if (!dbus_connection_add_filter(connection->bus.get(), Connection::on_message, connection.get(), nullptr)) {
    return nullptr;
  }
  connection->filtering = true;

  // Not dbus_bus_add_match, which would wait 25 s for a bus that stopped answering.
  if (!portal::call_bus(connection->bus.get(), "AddMatch", kMatchRule)) return nullptr;

  connection->source = std::make_unique<BusMainLoopSource>(connection->bus.get(), context);
  if (!connection->source->attached()) return nullptr;
  return std::unique_ptr<ColorSchemeWatch>(new ColorSchemeWatch(std::move(connection)));
}

ColorSchemeWatch::ColorSchemeWatch(std::unique_ptr<Connection> connection)
    : connection_(std::move(connection)) {}

ColorSchemeWatch::~ColorSchemeWatch() = default;

}  // namespace tavolo::desktop
