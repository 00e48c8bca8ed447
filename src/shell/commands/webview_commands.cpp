// SPDX-License-Identifier: MIT
#include "shell/commands/webview_commands.h"

#include "desktop/device_pixels.h"
#include "shell/commands/command_table.h"

namespace tavolo::shell::commands {
namespace {

class WebviewCommands : public CommandTable {
 public:
  explicit WebviewCommands(App& app) : CommandTable("webview") {
    add("get_all_webviews", [&app](const Json&, const CallContext& call) -> Result<Json> {
      Json views = Json::array();
      if (!call.window) return views;
      for (const auto& label : app.webview_labels(*call.window))
        views.push_back({{"label", label}, {"windowLabel", call.window_label}});
      return views;
    });
    add("webview_position", [&app](const Json&, const CallContext& call) -> Result<Json> {
      const auto [area, scale] = TAVOLO_TRY(allocation(app, call));
      return Json{{"x", desktop::device_position(area.x, scale)},
                  {"y", desktop::device_position(area.y, scale)}};
    });
    add("webview_size", [&app](const Json&, const CallContext& call) -> Result<Json> {
      const auto [area, scale] = TAVOLO_TRY(allocation(app, call));
      return Json{{"width", desktop::device_length(area.width, scale)},
                  {"height", desktop::device_length(area.height, scale)}};
    });
    // The inspector is switched off for this application's views: nothing to toggle.
    add("internal_toggle_devtools", [](const Json&, const CallContext&) -> Result<Json> { return Json(); });
  }

 private:
  // The calling view's place in its window (logical pixels) and the scale factor.
  static Result<std::pair<GtkAllocation, double>> allocation(App& app, const CallContext& call) {
    GtkWindow* window = call.window ? app.gtk_window(*call.window) : nullptr;
    GtkWidget* view = window ? app.web_view(call.webview_label) : nullptr;
    if (view == nullptr) return fail("the web view is gone");
    GtkAllocation a{};
    gtk_widget_get_allocation(view, &a);
    int x = 0, y = 0;
    // Allocations are relative to the parent; the page wants the place in the window.
    gtk_widget_translate_coordinates(view, GTK_WIDGET(window), 0, 0, &x, &y);
    a.x = x;
    a.y = y;
    return std::pair{a, static_cast<double>(gtk_widget_get_scale_factor(view))};
  }
};

}  // namespace

std::unique_ptr<CommandGroup> make_webview_commands(App& app) {
  return std::make_unique<WebviewCommands>(app);
}

}  // namespace tavolo::shell::commands
