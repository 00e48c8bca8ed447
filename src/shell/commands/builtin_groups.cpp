// SPDX-License-Identifier: MIT
#include "shell/commands/builtin_groups.h"

#include "shell/commands/app_commands.h"
#include "shell/commands/event_commands.h"
#include "shell/commands/path_commands.h"
#include "shell/commands/small_groups.h"
#include "shell/commands/webview_commands.h"
#include "shell/commands/window_commands.h"

namespace tavolo::shell::commands {

std::vector<std::unique_ptr<CommandGroup>> make_builtin_command_groups(App& app, bridge::PageListeners& listeners) {
  std::vector<std::unique_ptr<CommandGroup>> groups;
  groups.push_back(make_path_commands(app.context()));
  groups.push_back(make_event_commands(listeners));
  groups.push_back(make_window_commands(app));
  groups.push_back(make_webview_commands(app));
  groups.push_back(make_app_commands(app.context()));
  groups.push_back(make_resources_commands());
  groups.push_back(make_image_commands());
  groups.push_back(make_menu_commands());
  return groups;
}

}  // namespace tavolo::shell::commands
