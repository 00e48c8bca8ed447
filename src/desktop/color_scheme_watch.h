// SPDX-License-Identifier: MIT
// Follows the desktop portal's colour-scheme changes while the process runs: a private
// session-bus connection with a match rule for the Settings interface's "SettingChanged",
// served by the GLib main context it was started on (no thread, no polling timer).
// Construct, use and destroy on that context's thread; the callback runs there too.
#pragma once

#include <glib.h>

#include <functional>
#include <memory>

#include "desktop/color_scheme.h"

namespace tavolo::desktop {

class ColorSchemeWatch {
 public:
  using Callback = std::function<void(ColorScheme)>;

  // Connects and subscribes; nullptr when the session bus cannot be reached or refuses
  // the match rule (silently: the theme then simply does not follow changes).
  // `context` defaults to the thread-default main context.
  [[nodiscard]] static std::unique_ptr<ColorSchemeWatch> start(Callback on_change,
                                                               GMainContext* context = nullptr);

  ~ColorSchemeWatch();
  ColorSchemeWatch(const ColorSchemeWatch&) = delete;
  ColorSchemeWatch& operator=(const ColorSchemeWatch&) = delete;

  struct Connection;  // the libdbus side, kept out of this header

 private:
  explicit ColorSchemeWatch(std::unique_ptr<Connection> connection);
  std::unique_ptr<Connection> connection_;
};

}  // namespace tavolo::desktop
