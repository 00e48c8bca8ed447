// SPDX-License-Identifier: MIT
// Reads the portal's colour scheme with one blocking call and applies it to the toolkit.
#include "desktop/color_scheme.h"

#include <gtk/gtk.h>

#include "desktop/portal_settings.h"

namespace tavolo::desktop {

// Asks the desktop portal for one setting, decodes the nested reply into light or dark, and writes
// that to a toolkit property. Reading touches no toolkit state and applying touches no bus; the
// last function chains the two. A failed read gives nullopt, which leaves the current theme alone.
std::optional<ColorScheme> read_portal_color_scheme(std::chrono::milliseconds timeout) {
  portal::PrivateConnection connection = portal::open_private_session_bus();
  if (!connection) return std::nullopt;

  portal::MessagePtr call(dbus_message_new_method_call(portal::kDestination, portal::kObjectPath,
                                                       portal::kSettingsInterface, "Read"));
  if (!call) return std::nullopt;
  const char* name_space = portal::kAppearanceNamespace;
  const char* key = portal::kColorSchemeKey;
  if (!dbus_message_append_args(call.get(), DBUS_TYPE_STRING, &name_space, DBUS_TYPE_STRING, &key,
                                DBUS_TYPE_INVALID)) {
    return std::nullopt;
  }

  // The deadline starts here, so `timeout` covers this call alone; opening the connection runs
  // under its own default limit.
  const portal::MessagePtr reply =
      portal::send_within(connection.get(), call.get(), BusDeadline::after(timeout));
  if (!reply) return std::nullopt;

  // Read answers v, and the value it carries is itself a variant: v(v(u)).
  DBusMessageIter args;
  if (!dbus_message_iter_init(reply.get(), &args)) return std::nullopt;
  // Depth 2 must match exactly: v(v(1)) yields 1 and so Dark, while a single v(1) fails at the
  // second unwrapping.
  const std::optional<uint32_t> value = portal::read_wrapped_uint32(&args, 2);
  if (!value) return std::nullopt;
  return color_scheme_from_portal_value(*value);
}

void apply_color_scheme(ColorScheme scheme) {
  GtkSettings* settings = gtk_settings_get_default();
  if (settings == nullptr) return;
  GValue dark = G_VALUE_INIT;
  g_value_init(&dark, G_TYPE_BOOLEAN);
  // Light writes FALSE explicitly, so it also undoes an earlier Dark.
  g_value_set_boolean(&dark, scheme == ColorScheme::Dark);
  g_object_set_property(G_OBJECT(settings), "gtk-application-prefer-dark-theme", &dark);
  g_value_unset(&dark);
}

std::optional<ColorScheme> apply_portal_color_scheme() {
  const std::optional<ColorScheme> scheme = read_portal_color_scheme();
  if (scheme) apply_color_scheme(*scheme);
  return scheme;
}

}  // namespace tavolo::desktop
