// SPDX-License-Identifier: MIT
// The desktop's light or dark preference, read once from the desktop portal's Settings
// interface, and applied process-wide to the toolkit. Main thread only; no libdbus type
// leaves this module. Every failure is silent: the answer is then "undetermined" (nullopt).
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

namespace tavolo::desktop {

enum class ColorScheme { Light, Dark };

// The portal's "color-scheme" value: 1 prefers dark; 0 (no preference), 2 (prefers
// light) and any other number mean light.
constexpr ColorScheme color_scheme_from_portal_value(uint32_t value) {
  return value == 1 ? ColorScheme::Dark : ColorScheme::Light;
}

// How long a window's first appearance may wait for a slow or missing portal.
inline constexpr std::chrono::milliseconds kPortalReadTimeout{5000};

// Blocking read over a private session-bus connection, closed before returning.
// nullopt when there is no session bus, no portal, no answer in time, or a reply
// that is not a variant holding a variant holding a uint32.
[[nodiscard]] std::optional<ColorScheme> read_portal_color_scheme(
    std::chrono::milliseconds timeout = kPortalReadTimeout);

// Sets the toolkit's process-wide "gtk-application-prefer-dark-theme". Does nothing
// before the toolkit is initialised.
void apply_color_scheme(ColorScheme scheme);

// The theme step of window creation: read, and apply when the answer is determined.
// Returns the window's current theme (nullopt: undetermined, nothing changed).
std::optional<ColorScheme> apply_portal_color_scheme();

}  // namespace tavolo::desktop
