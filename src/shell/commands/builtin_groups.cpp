// SPDX-License-Identifier: MIT
#include "shell/commands/builtin_groups.h"

#include "shell/commands/app_commands.h"
#include "shell/commands/event_commands.h"
#include "shell/commands/image_commands.h"
#include "shell/commands/menu_commands.h"
#include "shell/commands/path_commands.h"
#include "shell/commands/resources_commands.h"
#include "shell/commands/webview_commands.h"
#include "shell/commands/window_commands.h"

namespace tavolo::shell::commands {

// Creates the groups and hands each one the state it works on: the application or its context, the
// page listeners, or one store of window resources. The event group keeps only a reference to the
// listeners, so they must outlive the returned groups.
std::vector<std::unique_ptr<CommandGroup>> make_builtin_command_groups(App& app,
                                                                       bridge::PageListeners& listeners) {
  std::vector<std::unique_ptr<CommandGroup>> groups;
  groups.push_back(make_path_commands(app.context()));
  groups.push_back(make_event_commands(listeners));
  groups.push_back(make_window_commands(app));
  groups.push_back(make_webview_commands(app));
  groups.push_back(make_app_commands(app.context()));
  // Images and menus are resources of the calling page's window; `resources|close` ends one.
  const auto resources = std::make_shared<WindowResources>(app);
  // All three get the same store: an id handed out by the image group means nothing to
  // `resources|close` in another store.
  groups.push_back(make_resources_commands(resources));
  groups.push_back(make_image_commands(resources));
  groups.push_back(make_menu_commands(resources, listeners));
  return groups;
}

}  // namespace tavolo::shell::commands
