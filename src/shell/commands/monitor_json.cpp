// SPDX-License-Identifier: MIT
#include "shell/commands/monitor_json.h"

#include "desktop/device_pixels.h"

namespace tavolo::shell::commands {

using Json = nlohmann::json;

// Turns toolkit geometry into JSON objects, with monitor_json() reading a monitor and passing its
// sizes and positions through the two helpers at one scale. At scale 2, a width of 800 becomes
// 1600.
Json size_json(double width, double height, double scale) {
  return {{"width", desktop::device_length(width, scale)}, {"height", desktop::device_length(height, scale)}};
}

Json position_json(double x, double y, double scale) {
  return {{"x", desktop::device_position(x, scale)}, {"y", desktop::device_position(y, scale)}};
}

Json monitor_json(GdkMonitor* monitor) {
  GdkRectangle geometry{};
  GdkRectangle workarea{};
  gdk_monitor_get_geometry(monitor, &geometry);
  gdk_monitor_get_workarea(monitor, &workarea);
  // GDK reports an integer; held as a double, it scales the lengths and is written as a
  // floating-point JSON number.
  const double scale = gdk_monitor_get_scale_factor(monitor);
  // May be null, and a JSON string cannot be built from a null pointer, hence the explicit null
  // value below.
  const char* model = gdk_monitor_get_model(monitor);
  return {{"name", model ? Json(model) : Json()},
          {"size", size_json(geometry.width, geometry.height, scale)},
          {"position", position_json(geometry.x, geometry.y, scale)},
          {"scaleFactor", scale},
          {"workArea",
           {{"position", position_json(workarea.x, workarea.y, scale)},
            {"size", size_json(workarea.width, workarea.height, scale)}}}};
}

}  // namespace tavolo::shell::commands
