// SPDX-License-Identifier: MIT
// Assembles the `window` group and finds the window each of its commands acts on.
#include "shell/commands/window_commands.h"

#include <utility>

#include "desktop/launcher.h"
#include "shell/commands/window_command_table.h"

namespace tavolo::shell::commands {

void WindowCommandTable::on(std::string command, WindowCommand run) {
  add(std::move(command),
      [this, run = std::move(run)](const Json& args, const CallContext& call) -> Result<Json> {
        const auto id = TAVOLO_TRY(target_window(args, call));
        GtkWindow* window = app_.gtk_window(id);
        if (window == nullptr) return fail("the window is gone");
        return run(app_, id, window, args);
      });
}

Result<WindowId> WindowCommandTable::target_window(const Json& args, const CallContext& call) const {
  const auto label = TAVOLO_TRY(optional_text_arg(args, "label"));
  if (!label || *label == call.window_label) {
    if (!call.window) return fail("the window is gone");
    return *call.window;
  }
  // Every window's view carries the window's label.
  const std::optional<WindowId> id = app_.window_of_webview(*label);
  if (!id || app_.window_label(*id) != *label) return fail("window not found: " + *label);
  return *id;
}

std::unique_ptr<CommandGroup> make_window_commands(App& app) {
  // One indicator per process: the launcher library is tried once, at the first request.
  static desktop::LauncherIndicator launcher(app.context().package_name + ".desktop");
  return make_window_commands(app, launcher);
}

std::unique_ptr<CommandGroup> make_window_commands(App& app, desktop::LauncherIndicator& launcher) {
  auto table = std::make_unique<WindowCommandTable>(app);
  add_window_queries(*table);
  add_window_setters(*table);
  add_launcher_setters(*table, launcher);
  return table;
}

}  // namespace tavolo::shell::commands
