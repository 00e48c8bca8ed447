// SPDX-License-Identifier: MIT
#include "shell/commands/window_commands.h"

#include <array>
#include <cstdint>
#include <optional>
#include <utility>

#include "desktop/device_pixels.h"
#include "desktop/launcher.h"
#include "shell/commands/command_table.h"

namespace tavolo::shell::commands {
namespace {

Json size_json(double width, double height, double scale) {
  return {{"width", desktop::device_length(width, scale)}, {"height", desktop::device_length(height, scale)}};
}

Json position_json(double x, double y, double scale) {
  return {{"x", desktop::device_position(x, scale)}, {"y", desktop::device_position(y, scale)}};
}

Json rectangle_json(const GdkRectangle& r, double scale) {
  return {{"position", position_json(r.x, r.y, scale)}, {"size", size_json(r.width, r.height, scale)}};
}

bool window_state_has(GtkWindow* window, GdkWindowState state) {
  GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window));
  return surface != nullptr && (gdk_window_get_state(surface) & state) != 0;
}

GdkMonitor* monitor_of(GtkWindow* window) {
  GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window));
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
  return surface ? gdk_display_get_monitor_at_window(display, surface)
                 : gdk_display_get_primary_monitor(display);
}

constexpr std::array<std::pair<std::string_view, desktop::ProgressStatus>, 5> kProgressStatuses{{
    {"none", desktop::ProgressStatus::None},
    {"normal", desktop::ProgressStatus::Normal},
    {"indeterminate", desktop::ProgressStatus::Indeterminate},
    {"paused", desktop::ProgressStatus::Paused},
    {"error", desktop::ProgressStatus::Error},
}};

// {"status": one of kProgressStatuses or null, "progress": a whole percentage or null}; an
// absent or null part leaves that part of the launcher as it is.
Result<desktop::ProgressRequest> progress_request(const Json& args) {
  const Json value = args.value("value", Json());
  if (!value.is_object()) return fail("argument 'value' must be an object with 'status' and 'progress'");
  desktop::ProgressRequest request;
  const Json status = value.value("status", Json());
  if (!status.is_null()) {
    const auto* known = status.is_string() ? status.get_ptr<const std::string*>() : nullptr;
    for (const auto& [name, meaning] : kProgressStatuses)
      if (known && *known == name) request.status = meaning;
    if (!request.status)
      return fail("argument 'status' must be one of none, normal, indeterminate, paused, error");
  }
  const Json progress = value.value("progress", Json());
  if (!progress.is_null()) {
    if (!progress.is_number_unsigned()) return fail("argument 'progress' must be a whole number from 0");
    request.percentage = progress.get<uint64_t>();
  }
  return request;
}

// A number shows the count; absent or null clears it.
Result<std::optional<int64_t>> badge_count(const Json& args) {
  const Json value = args.value("value", Json());
  if (value.is_null()) return std::optional<int64_t>{};
  if (!value.is_number_integer()) return fail("argument 'value' must be a whole number or null");
  if (value.is_number_unsigned() && value.get<uint64_t>() > static_cast<uint64_t>(INT64_MAX))
    return fail("argument 'value' is too large for a count");
  return std::optional<int64_t>(value.get<int64_t>());
}

// A command on one window: the one named by "label", or the caller's.
using WindowQuery = std::function<Result<Json>(App& app, WindowId id, GtkWindow* window, const Json& args)>;

class WindowCommands : public CommandTable {
 public:
  WindowCommands(App& app, desktop::LauncherIndicator& launcher) : CommandTable("window"), app_(app) {
    on("title", [](App&, WindowId, GtkWindow* w, const Json&) -> Result<Json> {
      const char* title = gtk_window_get_title(w);
      return Json(title ? title : "");
    });
    on("scale_factor", [](App&, WindowId, GtkWindow* w, const Json&) -> Result<Json> {
      return Json(gtk_widget_get_scale_factor(GTK_WIDGET(w)));
    });
    on("inner_size", [](App&, WindowId, GtkWindow* w, const Json&) -> Result<Json> {
      int width = 0, height = 0;
      gtk_window_get_size(w, &width, &height);
      return size_json(width, height, gtk_widget_get_scale_factor(GTK_WIDGET(w)));
    });
    on("outer_size", [](App&, WindowId, GtkWindow* w, const Json&) -> Result<Json> {
      GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(w));
      GdkRectangle frame{};
      if (surface) gdk_window_get_frame_extents(surface, &frame);
      return size_json(frame.width, frame.height, gtk_widget_get_scale_factor(GTK_WIDGET(w)));
    });
    on("inner_position", [](App&, WindowId, GtkWindow* w, const Json&) -> Result<Json> {
      GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(w));
      int x = 0, y = 0;
      if (surface) gdk_window_get_origin(surface, &x, &y);
      return position_json(x, y, gtk_widget_get_scale_factor(GTK_WIDGET(w)));
    });
    on("outer_position", [](App&, WindowId, GtkWindow* w, const Json&) -> Result<Json> {
      GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(w));
      int x = 0, y = 0;
      if (surface) gdk_window_get_root_origin(surface, &x, &y);
      return position_json(x, y, gtk_widget_get_scale_factor(GTK_WIDGET(w)));
    });
    flag("is_maximized", [](App&, WindowId, GtkWindow* w) { return gtk_window_is_maximized(w) != FALSE; });
    flag("is_minimized", [](App& app, WindowId id, GtkWindow*) { return app.is_minimized(id); });
    flag("is_fullscreen",
         [](App&, WindowId, GtkWindow* w) { return window_state_has(w, GDK_WINDOW_STATE_FULLSCREEN); });
    flag("is_always_on_top",
         [](App&, WindowId, GtkWindow* w) { return window_state_has(w, GDK_WINDOW_STATE_ABOVE); });
    flag("is_focused", [](App&, WindowId, GtkWindow* w) { return gtk_window_is_active(w) != FALSE; });
    flag("is_decorated", [](App&, WindowId, GtkWindow* w) { return gtk_window_get_decorated(w) != FALSE; });
    flag("is_resizable", [](App&, WindowId, GtkWindow* w) { return gtk_window_get_resizable(w) != FALSE; });
    flag("is_maximizable", [](App&, WindowId, GtkWindow* w) { return gtk_window_get_resizable(w) != FALSE; });
    flag("is_minimizable", [](App&, WindowId, GtkWindow* w) {
      return gtk_window_get_type_hint(w) == GDK_WINDOW_TYPE_HINT_NORMAL;
    });
    flag("is_closable", [](App&, WindowId, GtkWindow* w) { return gtk_window_get_deletable(w) != FALSE; });
    flag("is_visible",
         [](App&, WindowId, GtkWindow* w) { return gtk_widget_get_visible(GTK_WIDGET(w)) != FALSE; });
    flag("is_enabled",
         [](App&, WindowId, GtkWindow* w) { return gtk_widget_get_sensitive(GTK_WIDGET(w)) != FALSE; });
    on("theme", [](App& app, WindowId id, GtkWindow*, const Json&) -> Result<Json> {
      const auto theme = app.theme(id);
      if (!theme) return Json();  // undetermined: the desktop portal gave no answer
      return Json(*theme == Theme::Dark ? "dark" : "light");
    });
    // Android activities and iOS scenes do not exist on this platform.
    on("activity_name", [](App&, WindowId, GtkWindow*, const Json&) -> Result<Json> { return Json(); });
    on("scene_identifier", [](App&, WindowId, GtkWindow*, const Json&) -> Result<Json> { return Json(); });
    on("current_monitor", [](App&, WindowId, GtkWindow* w, const Json&) -> Result<Json> {
      GdkMonitor* monitor = monitor_of(w);
      return monitor ? monitor_json(monitor) : Json();
    });
    on("primary_monitor", [](App&, WindowId, GtkWindow* w, const Json&) -> Result<Json> {
      GdkMonitor* monitor = gdk_display_get_primary_monitor(gtk_widget_get_display(GTK_WIDGET(w)));
      return monitor ? monitor_json(monitor) : Json();
    });
    on("available_monitors", [](App&, WindowId, GtkWindow* w, const Json&) -> Result<Json> {
      GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(w));
      Json monitors = Json::array();
      for (int i = 0; i < gdk_display_get_n_monitors(display); ++i)
        monitors.push_back(monitor_json(gdk_display_get_monitor(display, i)));
      return monitors;
    });
    on("monitor_from_point", [](App&, WindowId, GtkWindow* w, const Json& args) -> Result<Json> {
      const auto x = number_arg(args, "x");
      if (!x) return std::unexpected(x.error());
      const auto y = number_arg(args, "y");
      if (!y) return std::unexpected(y.error());
      GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(w));
      // The point is in device pixels; monitors are laid out in logical ones.
      for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
        GdkMonitor* monitor = gdk_display_get_monitor(display, i);
        GdkRectangle r{};
        gdk_monitor_get_geometry(monitor, &r);
        const double scale = gdk_monitor_get_scale_factor(monitor);
        const double lx = *x / scale, ly = *y / scale;
        if (lx >= r.x && lx < r.x + r.width && ly >= r.y && ly < r.y + r.height) return monitor_json(monitor);
      }
      return Json();
    });
    on("cursor_position", [](App&, WindowId, GtkWindow* w, const Json&) -> Result<Json> {
      GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(w));
      GdkSeat* seat = gdk_display_get_default_seat(display);
      GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
      if (pointer == nullptr) return fail("no pointer device");
      int x = 0, y = 0;
      gdk_device_get_position(pointer, nullptr, &x, &y);
      return position_json(x, y, gtk_widget_get_scale_factor(GTK_WIDGET(w)));
    });
    add("get_all_windows", [&app](const Json&, const CallContext& call) -> Result<Json> {
      // The application has one window per view; the caller's is the one there is.
      Json labels = Json::array();
      if (call.window && app.gtk_window(*call.window)) labels.push_back(call.window_label);
      return labels;
    });
    on("internal_toggle_maximize", [](App&, WindowId, GtkWindow* w, const Json&) -> Result<Json> {
      if (gtk_window_get_resizable(w)) toggle_maximize(w);
      return Json();
    });

    // Setters: the shell has them, pages of this application are not granted them.
    action("set_title", [](GtkWindow* w, const Json& args) -> Result<void> {
      const auto title = text_arg(args, "value");
      if (!title) return std::unexpected(title.error());
      gtk_window_set_title(w, title->c_str());
      return {};
    });
    action("show", [](GtkWindow* w, const Json&) -> Result<void> {
      return gtk_widget_show(GTK_WIDGET(w)), Result<void>{};
    });
    action("hide", [](GtkWindow* w, const Json&) -> Result<void> {
      return gtk_widget_hide(GTK_WIDGET(w)), Result<void>{};
    });
    action("maximize",
           [](GtkWindow* w, const Json&) -> Result<void> { return gtk_window_maximize(w), Result<void>{}; });
    action("unmaximize", [](GtkWindow* w, const Json&) -> Result<void> {
      return gtk_window_unmaximize(w), Result<void>{};
    });
    action("toggle_maximize",
           [](GtkWindow* w, const Json&) -> Result<void> { return toggle_maximize(w), Result<void>{}; });
    action("minimize",
           [](GtkWindow* w, const Json&) -> Result<void> { return gtk_window_iconify(w), Result<void>{}; });
    action("unminimize",
           [](GtkWindow* w, const Json&) -> Result<void> { return gtk_window_deiconify(w), Result<void>{}; });
    action("set_focus",
           [](GtkWindow* w, const Json&) -> Result<void> { return gtk_window_present(w), Result<void>{}; });
    action("center", [](GtkWindow* w, const Json&) -> Result<void> {
      return gtk_window_set_position(w, GTK_WIN_POS_CENTER), Result<void>{};
    });
    action("set_resizable", [](GtkWindow* w, const Json& args) -> Result<void> {
      if (!args.contains("value") || !args["value"].is_boolean())
        return fail("argument 'value' must be true or false");
      return gtk_window_set_resizable(w, args["value"].get<bool>()), Result<void>{};
    });
    action("set_always_on_top", [](GtkWindow* w, const Json& args) -> Result<void> {
      if (!args.contains("value") || !args["value"].is_boolean())
        return fail("argument 'value' must be true or false");
      return gtk_window_set_keep_above(w, args["value"].get<bool>()), Result<void>{};
    });
    action("set_fullscreen", [](GtkWindow* w, const Json& args) -> Result<void> {
      if (!args.contains("value") || !args["value"].is_boolean())
        return fail("argument 'value' must be true or false");
      if (args["value"].get<bool>())
        gtk_window_fullscreen(w);
      else
        gtk_window_unfullscreen(w);
      return {};
    });
    action("set_size", [](GtkWindow* w, const Json& args) -> Result<void> {
      const auto width = number_arg(args, "width");
      const auto height = number_arg(args, "height");
      if (!width || !height || *width < 1 || *height < 1)
        return fail("arguments 'width' and 'height' must be positive numbers");
      const double scale = gtk_widget_get_scale_factor(GTK_WIDGET(w));
      gtk_window_resize(w, static_cast<int>(*width / scale), static_cast<int>(*height / scale));
      return {};
    });
    action("set_position", [](GtkWindow* w, const Json& args) -> Result<void> {
      const auto x = number_arg(args, "x");
      const auto y = number_arg(args, "y");
      if (!x || !y) return fail("arguments 'x' and 'y' must be numbers");
      const double scale = gtk_widget_get_scale_factor(GTK_WIDGET(w));
      gtk_window_move(w, static_cast<int>(*x / scale), static_cast<int>(*y / scale));
      return {};
    });
    // The launcher entry belongs to the application, not to one window; the label is still
    // checked so that a call for a window that does not exist fails like the others.
    add("set_progress_bar",
        [this, launcher = &launcher](const Json& args, const CallContext& call) -> Result<Json> {
          const auto id = target_window(args, call);
          if (!id) return std::unexpected(id.error());
          const auto request = progress_request(args);
          if (!request) return std::unexpected(request.error());
          launcher->set_progress(*request);
          return Json();
        });
    add("set_badge_count",
        [this, launcher = &launcher](const Json& args, const CallContext& call) -> Result<Json> {
          const auto id = target_window(args, call);
          if (!id) return std::unexpected(id.error());
          const auto count = badge_count(args);
          if (!count) return std::unexpected(count.error());
          launcher->set_count(*count);
          return Json();
        });
    // close asks like the user's close button would; destroy skips the close request.
    on("close", [](App&, WindowId, GtkWindow* w, const Json&) -> Result<Json> {
      gtk_window_close(w);
      return Json();
    });
    on("destroy", [](App& app, WindowId id, GtkWindow*, const Json&) -> Result<Json> {
      app.close_window(id);
      return Json();
    });
  }

 private:
  static void toggle_maximize(GtkWindow* w) {
    if (gtk_window_is_maximized(w))
      gtk_window_unmaximize(w);
    else
      gtk_window_maximize(w);
  }

  void on(std::string command, WindowQuery query) {
    add(std::move(command),
        [this, query = std::move(query)](const Json& args, const CallContext& call) -> Result<Json> {
          const auto id = target_window(args, call);
          if (!id) return std::unexpected(id.error());
          GtkWindow* window = app_.gtk_window(*id);
          if (window == nullptr) return fail("the window is gone");
          return query(app_, *id, window, args);
        });
  }
  void flag(std::string command, std::function<bool(App&, WindowId, GtkWindow*)> read) {
    on(std::move(command),
       [read = std::move(read)](App& app, WindowId id, GtkWindow* w, const Json&) -> Result<Json> {
         return Json(read(app, id, w));
       });
  }
  void action(std::string command, std::function<Result<void>(GtkWindow*, const Json&)> act) {
    on(std::move(command),
       [act = std::move(act)](App&, WindowId, GtkWindow* w, const Json& args) -> Result<Json> {
         const auto done = act(w, args);
         if (!done) return std::unexpected(done.error());
         return Json();
       });
  }

  Result<WindowId> target_window(const Json& args, const CallContext& call) const {
    const auto label = optional_text_arg(args, "label");
    if (!label) return std::unexpected(label.error());
    if (!*label || **label == call.window_label) {
      if (!call.window) return fail("the window is gone");
      return *call.window;
    }
    // Every window's view carries the window's label.
    const auto id = app_.window_of_webview(**label);
    if (!id || app_.window_label(*id) != **label) return fail("window not found: " + **label);
    return *id;
  }

  App& app_;
};

}  // namespace

Json monitor_json(GdkMonitor* monitor) {
  GdkRectangle geometry{};
  GdkRectangle workarea{};
  gdk_monitor_get_geometry(monitor, &geometry);
  gdk_monitor_get_workarea(monitor, &workarea);
  const double scale = gdk_monitor_get_scale_factor(monitor);
  const char* model = gdk_monitor_get_model(monitor);
  return {{"name", model ? Json(model) : Json()},
          {"size", size_json(geometry.width, geometry.height, scale)},
          {"position", position_json(geometry.x, geometry.y, scale)},
          {"scaleFactor", scale},
          {"workArea", rectangle_json(workarea, scale)}};
}

std::unique_ptr<CommandGroup> make_window_commands(App& app) {
  // One indicator per process: the launcher library is tried once, at the first request.
  static desktop::LauncherIndicator launcher(app.context().package_name + ".desktop");
  return make_window_commands(app, launcher);
}

std::unique_ptr<CommandGroup> make_window_commands(App& app, desktop::LauncherIndicator& launcher) {
  return std::make_unique<WindowCommands>(app, launcher);
}

}  // namespace tavolo::shell::commands
