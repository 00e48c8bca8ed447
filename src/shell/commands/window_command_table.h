// SPDX-License-Identifier: MIT
// The table the `window` group is built in. Every command acts on one window: the one named
// by the "label" argument, or the caller's. Internal to the group, whose queries, setters
// and launcher setters each fill the table from a file of their own.
#pragma once

#include <functional>
#include <string>

#include "shell/commands/command_table.h"
#include "shell/commands/window_actions.h"

namespace tavolo::desktop {
class LauncherIndicator;
}

namespace tavolo::shell::commands {

// A command on the target window, which exists when it runs.
using WindowCommand = std::function<Result<Json>(App& app, WindowId id, GtkWindow* window, const Json& args)>;

class WindowCommandTable : public CommandTable {
 public:
  explicit WindowCommandTable(App& app) : CommandTable("window"), app_(app) {}

  using CommandTable::add;
  // Adds a command that fails before it runs when its window is unknown or gone.
  void on(std::string command, WindowCommand run);
  // The window named by "label", or the caller's; fails for a label no window has.
  Result<WindowId> target_window(const Json& args, const CallContext& call) const;
  App& app() const { return app_; }

 private:
  App& app_;
};

void add_window_queries(WindowCommandTable& table);
void add_window_setters(WindowCommandTable& table);
void add_launcher_setters(WindowCommandTable& table, desktop::LauncherIndicator& launcher);

}  // namespace tavolo::shell::commands
