// SPDX-License-Identifier: MIT
// Window and monitor geometry as the `window` group answers it: JSON in device pixels, the
// toolkit's logical pixels multiplied by the scale factor (desktop/device_pixels.h).
#pragma once

#include <gtk/gtk.h>

#include <nlohmann/json.hpp>

namespace tavolo::shell::commands {

// {width, height}.
nlohmann::json size_json(double width, double height, double scale);
// {x, y}.
nlohmann::json position_json(double x, double y, double scale);
// {name, size, position, scaleFactor, workArea}; name is null when the monitor has no model.
nlohmann::json monitor_json(GdkMonitor* monitor);

}  // namespace tavolo::shell::commands
